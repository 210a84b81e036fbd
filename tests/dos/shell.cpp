// A stand-in for the resident command interpreter, to run ENVLIFT.COM
// under a DOS whose own shell keeps no such layout:
//   SHELL out paras field sel [- | . | NAME=value...]
// It allocates an environment of `paras` paragraphs, records it in its own
// PSP (field 1) or leaves the field 0 with the block right after its own,
// points vector 2Eh into its PSP, fills the driver's slots (sel; "-" a null
// list, "." an empty one), runs C:\ENVLIFT.COM and writes to `out` the
// return code, both slots and the environment.
#include "../../platform/dos/dos.h"
#include "../../platform/platform.h"

static const char *const Env[] = {"COMSPEC=C:\\COMMAND.COM", "PATH=C:\\DOS", "PROMPT=$P$G"};
static char List[200];
static char Out[1200];
static int OutLen;

static void Put(const char *s)
{
	while (*s && OutLen < (int)sizeof Out)
		Out[OutLen++] = *s++;
}

static void PutHex(uint32_t v, int digits)
{
	char s[9];
	for (int i = digits - 1; i >= 0; i--, v >>= 4)
		s[i] = "0123456789ABCDEF"[v & 15];
	s[digits] = 0;
	Put(s);
}

static uint32_t Number(const char *s)
{
	bool neg = *s == '-';
	uint32_t v = 0;
	for (s += neg; *s >= '0' && *s <= '9'; s++)
		v = v * 10 + (uint32_t)(*s - '0');
	return neg ? 0u - v : v;
}

struct ExecBlock {
	uint16_t env;
	uint16_t tailOff, tailSeg, fcb1Off, fcb1Seg, fcb2Off, fcb2Seg;
};

// Function 4B00h may leave only CS:IP intact, so the stack pointer is kept
// in our data (CS = DS = SS in a .COM) and everything else on the stack.
static uint16_t SavedSp;
static const char *ExecPath;
static ExecBlock *ExecBlk;
static uint8_t ExecFailed;

static bool Exec(const char *path, ExecBlock *pb)
{
	ExecPath = path;
	ExecBlk = pb;
	__asm {
		push bp
		push si
		push di
		push ds
		push es
		mov SavedSp, sp
		mov dx, ExecPath
		mov bx, ExecBlk
		push ds
		pop es
		mov ax, 4B00h
		int 21h
		cli
		mov bx, cs
		mov ds, bx
		mov ss, bx
		mov sp, SavedSp
		sti
		pop es
		pop ds
		pop di
		pop si
		pop bp
		sbb al, al
		mov ExecFailed, al
	}
	return !ExecFailed;
}

// Function 4Dh: the status of the program that ran.
static uint8_t DosStatus();
#pragma aux DosStatus = "mov ah,4Dh" "int 21h" __value [__al] __modify [__ax]

int ProgMain(int argc, char **argv)
{
	if (argc < 5)
		return 1;
	uint16_t paras = (uint16_t)Number(argv[2]);
	bool field = argv[3][0] == '1';
	uint32_t sel = Number(argv[4]);
	uint16_t psp = OwnPsp();

	DosKeep64K();
	uint16_t env, at = 0;
	if (!DosAlloc(paras, &env))
		return 2;
	for (unsigned k = 0; k < sizeof Env / sizeof Env[0]; k++) {
		for (const char *p = Env[k]; *p; p++)
			MemPutB(env, at++, (uint8_t)*p);
		MemPutB(env, at++, 0);
	}
	MemPutB(env, at, 0);
	MemPutB(psp, 0x2C, (uint8_t)(field ? env : 0));
	MemPutB(psp, 0x2D, (uint8_t)(field ? env >> 8 : 0));

	uint16_t old2E[2] = {MemGetW(0, 0xB8), MemGetW(0, 0xBA)};
	MemPutB(0, 0xB8, 0);
	MemPutB(0, 0xB9, 1);
	MemPutB(0, 0xBA, (uint8_t)psp);
	MemPutB(0, 0xBB, (uint8_t)(psp >> 8));
	for (int i = 0; i < 4; i++)
		MemPutB(0, (uint16_t)(0x2C0 + i), (uint8_t)(sel >> (8 * i)));
	bool list = argc > 5 && !(argv[5][0] == '-' && argv[5][1] == 0);
	char *l = List;
	for (int a = 5; list && a < argc; a++) {
		if (argv[a][0] == '.' && argv[a][1] == 0)
			continue;
		for (const char *p = argv[a]; *p; p++)
			*l++ = *p;
		*l++ = 0;
	}
	*l = 0;
	uint16_t lp = list ? (uint16_t)List : 0, ls = list ? psp : 0;
	MemPutB(0, 0x2C4, (uint8_t)lp);
	MemPutB(0, 0x2C5, (uint8_t)(lp >> 8));
	MemPutB(0, 0x2C6, (uint8_t)ls);
	MemPutB(0, 0x2C7, (uint8_t)(ls >> 8));

	static char tail[] = {0, '\r'};
	static char fcb[16];
	ExecBlock pb = {env, (uint16_t)tail, psp, (uint16_t)fcb, psp, (uint16_t)fcb, psp};
	bool ran = Exec("C:\\ENVLIFT.COM", &pb);
	uint8_t status = DosStatus();

	Put(ran ? "STATUS " : "EXEC FAILED ");
	PutHex(status, 2);
	Put("\r\nB0 ");
	PutHex(MemGetL(0, 0x2C0), 8);
	Put("\r\nB1 ");
	PutHex(MemGetW(0, 0x2C6), 4);
	Put(":");
	PutHex(MemGetW(0, 0x2C4), 4);
	Put("\r\n");
	// The environment, up to its terminator or its end.
	uint16_t size = (uint16_t)(paras * 16u), i = 0;
	while (i < size && MemGetB(env, i) != 0) {
		char s[2] = {0, 0};
		for (; i < size && (s[0] = (char)MemGetB(env, i)) != 0; i++)
			Put(s);
		Put("\r\n");
		i++;
	}
	MemPutB(0, 0xB8, (uint8_t)old2E[0]);
	MemPutB(0, 0xB9, (uint8_t)(old2E[0] >> 8));
	MemPutB(0, 0xBA, (uint8_t)old2E[1]);
	MemPutB(0, 0xBB, (uint8_t)(old2E[1] >> 8));

	int fd = FOpen(argv[1], FmCreate);
	if (fd < 0)
		return 3;
	FWrite(fd, Out, (unsigned)OutLen);
	FClose(fd);
	return 0;
}
