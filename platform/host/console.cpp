// Console and process end on a Linux host: Unix text on standard output,
// code page 437 rules as UTF-8, one raw byte from standard input as the key.
#include "../platform.h"

#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

static void WriteAll(const char *s, size_t n)
{
	while (n > 0) {
		ssize_t r = write(1, s, n);
		if (r <= 0)
			return;
		s += r;
		n -= (size_t)r;
	}
}

void ConOut(const char *text, unsigned n)
{
	char out[1024];
	size_t k = 0;
	for (unsigned i = 0; i < n; i++) {
		if (k > sizeof out - 4) {
			WriteAll(out, k);
			k = 0;
		}
		if ((uint8_t)text[i] == 0xC4) {   // the single horizontal line, U+2500
			out[k++] = '\xE2';
			out[k++] = '\x94';
			out[k++] = '\x80';
		} else {
			out[k++] = text[i];
		}
	}
	WriteAll(out, k);
}

void ConPart(const char *text, unsigned n)
{
	ConOut(text, n);
}

void ConLine(const char *text, unsigned n)
{
	ConOut(text, n);
	WriteAll("\n", 1);
}

int ConKey()
{
	unsigned char c = 0;
	struct termios old, raw;
	bool tty = isatty(0) && tcgetattr(0, &old) == 0;
	if (tty) {
		raw = old;
		raw.c_lflag &= ~(tcflag_t)(ICANON | ECHO);
		raw.c_cc[VMIN] = 1;
		raw.c_cc[VTIME] = 0;
		tcsetattr(0, TCSANOW, &raw);
	}
	ssize_t r = read(0, &c, 1);   // at end of input: go on at once
	if (tty)
		tcsetattr(0, TCSANOW, &old);
	return r == 1 ? c : 0;
}

void Exit(int status)
{
	_exit(status & 0xFF);
}
