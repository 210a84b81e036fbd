// An in-memory DOS for RASK: files by upper-case name, a captured console,
// and injected failures, by kind of file operation or by place in the run.
#pragma once
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

struct FakeFile {
	std::string data;
	bool readOnly = false;
	bool operator==(const FakeFile &) const = default;
};

enum FakeOp { OpOpen, OpCreate, OpRead, OpWrite, OpClose, OpDelete, OpRename, OpCount };

struct FakeDos {
	std::map<std::string, FakeFile> files;   // "CONFIG.SYS"
	std::string out;                         // console output
	int keys = 0;                            // keys read
	std::set<int> failAt[OpCount];           // these calls of that kind fail, counted from 1
	int calls[OpCount] = {};
	std::set<int> failOps;                   // these file operations of the run fail, counted from 1
	std::vector<FakeOp> ops;                 // the kind of each file operation so far
	long diskFree = -1;                      // bytes a write may still add (-1: no limit);
	                                         // a deleted or truncated file gives its bytes back
	bool wholeWrites = false;                // a write that does not fit takes nothing (MS-DOS),
	                                         // else as much as fits
	uint16_t tableRoom = 0xFFFF;             // the memory there is for the line table
	std::vector<std::string> log;            // operations in order, "rename CONFIG.SYS CONFIG.BAK"
	std::function<void()> check;             // called after every change to the files
};

extern FakeDos Dos;

void FakeReset();
// Runs RASK with these arguments (without the program name); returns the status.
int RunRask(const std::vector<std::string> &args);
