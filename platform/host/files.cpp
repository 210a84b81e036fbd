// DOS files on a Linux host: drive C: is the folder named by DOS_DRIVE_C
// (the current folder when unset). Names match case-insensitively, new
// files get upper-case names, and the read-only attribute (owner write bit
// clear) is honoured here, so that root sees DOS behaviour too. A name that
// matches several files (spellings that differ in case) is ambiguous: DOS
// could not hold both, and acting on either could lose the other, so every
// operation on it fails.
#include "../platform.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct HostName {
	char path[4096];     // the file as it exists, or the upper-case name
	bool exists;
	bool ambiguous;      // more than one file answers to the name
	struct stat st;
};

const char *DriveDir()
{
	const char *d = getenv("DOS_DRIVE_C");
	return d && *d ? d : ".";
}

// "C:\NAME.EXT" to a path in the drive's folder; false for any other name
// and for an ambiguous one.
bool Resolve(const char *dos, HostName *hn)
{
	if ((dos[0] | 0x20) != 'c' || dos[1] != ':' || dos[2] != '\\')
		return false;
	const char *base = dos + 3;
	if (!*base || strchr(base, '\\') || strchr(base, '/') || strlen(base) > 12)
		return false;
	char upper[16];
	size_t k = 0;
	for (; base[k]; k++)
		upper[k] = (base[k] >= 'a' && base[k] <= 'z') ? (char)(base[k] - 32) : base[k];
	upper[k] = 0;

	const char *dir = DriveDir();
	const char *found = nullptr;
	char match[256];
	int matches = 0;
	if (DIR *d = opendir(dir)) {
		while (struct dirent *e = readdir(d)) {
			if (strcasecmp(e->d_name, upper) != 0)
				continue;
			snprintf(match, sizeof match, "%s", e->d_name);
			found = match;
			matches++;
		}
		closedir(d);
	}
	hn->ambiguous = matches > 1;
	snprintf(hn->path, sizeof hn->path, "%s/%s", dir, found ? found : upper);
	hn->exists = found && stat(hn->path, &hn->st) == 0;
	if (!hn->exists)
		snprintf(hn->path, sizeof hn->path, "%s/%s", dir, upper);
	return !hn->ambiguous;
}

bool ReadOnly(const HostName &hn) { return (hn.st.st_mode & S_IWUSR) == 0; }
bool Unreadable(const HostName &hn) { return (hn.st.st_mode & S_IRUSR) == 0; }
bool IsFile(const HostName &hn) { return S_ISREG(hn.st.st_mode); }

}  // namespace

int FOpen(const char *name, FMode mode)
{
	HostName hn;
	if (!Resolve(name, &hn))
		return -1;
	if (mode == FmRead) {
		if (!hn.exists || !IsFile(hn) || Unreadable(hn))   // root too cannot read it
			return -1;
		int fd = open(hn.path, O_RDONLY);
		struct stat st;
		if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
			close(fd);
			return -1;
		}
		return fd;
	}
	if (hn.exists) {
		if (mode == FmCreateNew || !IsFile(hn) || ReadOnly(hn))
			return -1;
		if (unlink(hn.path) != 0)   // replaced under its upper-case name
			return -1;
		HostName fresh;
		if (!Resolve(name, &fresh))
			return -1;
		hn = fresh;
	}
	int fd = open(hn.path, O_WRONLY | O_CREAT | O_EXCL, 0644);
	if (fd >= 0)
		fchmod(fd, 0644);
	return fd;
}

int FRead(int fd, char *buf, unsigned n)
{
	ssize_t r;
	do
		r = read(fd, buf, n);
	while (r < 0 && errno == EINTR);
	return r < 0 ? -1 : (int)r;
}

int FReadAt(int fd, uint16_t seg, uint16_t off, unsigned n)
{
	char buf[512];
	unsigned done = 0;
	while (done < n) {
		unsigned k = n - done < sizeof buf ? n - done : sizeof buf;
		int r = FRead(fd, buf, k);
		if (r < 0)
			return -1;
		for (int i = 0; i < r; i++)
			MemPutB(seg, (uint16_t)(off + done + i), (uint8_t)buf[i]);
		done += (unsigned)r;
		if ((unsigned)r < k)
			break;
	}
	return (int)done;
}

unsigned FWrite(int fd, const char *buf, unsigned n)
{
	unsigned done = 0;
	while (done < n) {
		ssize_t r = write(fd, buf + done, n - done);
		if (r < 0 && errno == EINTR)
			continue;
		if (r < 0 && errno != ENOSPC)
			return FError;
		if (r <= 0)
			break;   // a full disk
		done += (unsigned)r;
	}
	return done;
}

int FClose(int fd)
{
	return close(fd) == 0 ? 0 : -1;
}

int FDelete(const char *name)
{
	HostName hn;
	if (!Resolve(name, &hn) || !hn.exists || !IsFile(hn) || ReadOnly(hn))
		return -1;
	return unlink(hn.path) == 0 ? 0 : -1;
}

int FRename(const char *from, const char *to)
{
	HostName src, dst;
	if (!Resolve(from, &src) || !Resolve(to, &dst) || !src.exists || !IsFile(src) || dst.exists)
		return -1;
	return renameat2(AT_FDCWD, src.path, AT_FDCWD, dst.path, RENAME_NOREPLACE) == 0 ? 0 : -1;
}
