// An in-memory DOS for RASK: files by upper-case name, a captured console,
// and one injected failure per kind of file operation.
#pragma once
#include <functional>
#include <map>
#include <string>
#include <vector>

struct FakeFile {
	std::string data;
	bool readOnly = false;
};

enum FakeOp { OpOpen, OpCreate, OpRead, OpWrite, OpClose, OpDelete, OpRename, OpCount };

struct FakeDos {
	std::map<std::string, FakeFile> files;   // "CONFIG.SYS"
	std::string out;                         // console output
	int keys = 0;                            // keys read
	int failAt[OpCount] = {};                // the n-th call of that kind fails (0: none)
	int calls[OpCount] = {};
	long diskFree = -1;                      // bytes a write may still add (-1: no limit)
	bool noTable = false;                    // no memory for the line table
	std::vector<std::string> log;            // operations in order, "rename CONFIG.SYS CONFIG.BAK"
	std::function<void()> check;             // called after every change to the files
};

extern FakeDos Dos;

void FakeReset();
// Runs RASK with these arguments (without the program name); returns the status.
int RunRask(const std::vector<std::string> &args);
