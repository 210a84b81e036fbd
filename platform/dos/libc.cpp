// The few routines the compiler may call on its own in freestanding code.
#include <stddef.h>

extern "C" {

void *memcpy(void *d, const void *s, size_t n)
{
	char *dp = (char *)d;
	const char *sp = (const char *)s;
	while (n--)
		*dp++ = *sp++;
	return d;
}

void *memmove(void *d, const void *s, size_t n)
{
	char *dp = (char *)d;
	const char *sp = (const char *)s;
	// Overlap decides the direction: a source byte must be read before it is overwritten. With d =
	// s + 1 and n = 3, the bytes go in the order 2, 1, 0.
	if (dp < sp)
		while (n--)
			*dp++ = *sp++;
	else
		while (n--)
			dp[n] = sp[n];
	return d;
}

void *memset(void *d, int c, size_t n)
{
	char *dp = (char *)d;
	while (n--)
		*dp++ = (char)c;
	return d;
}

int memcmp(const void *a, const void *b, size_t n)
{
	// Unsigned, so that 80h ranks above 7Fh.
	const unsigned char *x = (const unsigned char *)a, *y = (const unsigned char *)b;
	for (; n--; x++, y++)
		if (*x != *y)
			return *x - *y;
	return 0;
}
}
