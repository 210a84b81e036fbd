// BOOTMUX.SYS's core at INIT over the fake DOS. The input is
//   byte 0     damage to DOS's buffer: 0-3 none, 4 a byte changed, 5 a byte
//              taken out, 6 a byte put in (at bytes 2-3, value byte 4), 7 the
//              pointer moved by byte 4 - 128
//   byte 1     which driver line of the file DOS is loading (the n-th, modulo)
//   bytes 2-4  where and what the damage is
//   bytes 5-7  keys, one each from a table (the run ends with Enter)
//   byte 8     the DOS: 1 an instance already loaded, 2 the FreeDOS kernel,
//              4 reads of 7 bytes, 8 the 2nd read fails, 16 boot drive C:;
//              32 F8 typed first, 64 F5 typed first (see CheckSteps)
//   byte 9     its low three bits: 1 MS-DOS 5 (commands 4.00 has not get
//              letters of their own), 2 version 3, 3 version 6, 4 no boot
//              drive, 5 a DR-DOS kernel (byte 8's 2 or not), else MS-DOS 4;
//              8: the damage (a byte changed, taken out or put in) falls on
//              the file on disk after DOS read it, not on DOS's buffer; its
//              high four bits all 1: the file grown to 65,512 + (byte 4 &
//              15) bytes (with 128 in byte 4: to 12,000 + that), lines put
//              in at the first line end from byte 2-3 on: byte 4's 16 FILES=
//              lines (else REM lines), 32 ended by LF alone, 64 the last
//              without one
//   the rest   the bytes of CONFIG.SYS.
// DOS's buffer is made by the model of MS-DOS 4.00; behind it lies what
// MS-DOS 4.00 leaves there, the rest of what it read. The outcome is judged
// by a reading of the manual's rules of its own here: the kinds of line,
// the options, the keys and the block they choose, the lines taken out and
// the SET strings listed, and when the driver must refuse. Checked besides:
// nothing is written outside DOS's buffer but the two slots; the only bytes
// changed in it are command letters at the starts of its lines turned into
// '0'; nothing is read past what DOS read, nor, when the driver goes on,
// past DOS's text; a refusal changes nothing and zeroes both slots; a
// damaged buffer is refused or treated by the same rules.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../bootmux/bootmux.h"
#include "../tests/bootmux/dos4.h"
#include "../tests/bootmux/fakedrv.h"

namespace {

[[noreturn]] void Finding(const char *what)
{
	fprintf(stderr, "bootmux_fuzz: %s\nconsole output:\n%s\n", what, Fake.out.c_str());
	abort();
}

void Expect(bool ok, const char *what)
{
	if (!ok)
		Finding(what);
}

const uint16_t KeyTab[16] = {0x0231, 0x0332, 0x0433, 0x0A39, 0x1E61, 0x1245, 0x1C0D, 0x4800,
			     0x5000, 0x48E0, 0x3B00, 0x2D78, 0x011B, 0x0B30, 0x2064, 0x0000};

struct Run {
	int result = 0;
	std::string after;
	std::string list;
	std::string out;
	uint32_t sel = 0, slotList = 0;
	std::vector<uint32_t> writes;
	uint32_t readHi = 0;
	bool step = false, skip = false;   // F8's and F5's state at the end
};

bool IsLetter(uint8_t c)
{
	return c == 0xFF || (c != 0 && strchr("BCDFXLMPKQSIJWY01ZU", c) != nullptr);
}

void StepKeys(const uint8_t *h, uint32_t at);

// The run over DOS's buffer buf of the file read; the file on disk is cfg
// (the same, unless it was changed after DOS read it).
Run Once(const std::string &buf, long ptr, const std::string &cfg, const uint8_t *h, const std::string *read = nullptr)
{
	if (!read)
		read = &cfg;
	FakeDrvReset();
	Fake.cfg = cfg;
	Fake.loaded = h[8] & 1;
	int dos = h[9] & 7;
	if (h[8] & 2)
		Fake.oem = 0xFD;
	if (dos == 5)
		Fake.oem = 0xEE;
	if (h[8] & 4)
		Fake.readChunk = 7;
	if (h[8] & 8)
		Fake.failReadAt = 2;
	if (h[8] & 16)
		Fake.bootDrv = 3;
	if (dos == 1)
		Fake.major = 5;
	if (dos == 2 || dos == 3)
		Fake.major = dos == 2 ? 3 : 6;
	if (dos == 4)
		Fake.bootDrv = 0;
	uint32_t at = 5;
	for (int i = 5; i < 8; i++, at += 5)
		if (KeyTab[h[i] & 15])
			Fake.keys.push_back({at, KeyTab[h[i] & 15]});
	Fake.keys.push_back({at + 200, 0x1C0D});
	StepKeys(h, at + 201);
	FakePutBuf(buf, Dos4Behind(*read, buf.size()));
	Run r;
	try {
		r.result = DrvMain(BufSegOf(), (uint16_t)ptr, 0x0700, 0x0060);
	} catch (FakeHung &) {
		Finding("the menu never ended");
	}
	r.after = FakeGetBuf(buf.size());
	if (r.result > 0)
		r.list.assign(MuxList, (size_t)r.result);
	r.out = Fake.out;
	r.sel = FakeSlotSel();
	r.slotList = FakeSlotList();
	r.writes = Fake.writes;
	r.readHi = Fake.readHi;
	r.step = StepOn;
	r.skip = Skip;
	uint32_t lo = BufSegOf() * 16u;
	size_t text = std::min(read->find('\x1a'), read->size());
	if (Fake.readHi >= lo)
		Expect(Fake.readHi < lo + text + 2 || Fake.readHi < lo + (uint32_t)ptr, "read past what DOS read");
	Expect(Fake.opens == Fake.closes, "the file left open");
	return r;
}

// The refusal's line, without "BOOTMUX: " and "; nothing changed" (empty
// when the run was not refused so).
std::string Why(const Run &r)
{
	if (r.result >= 0 || !r.out.ends_with("; nothing changed\n"))
		return "";
	size_t last = r.out.rfind('\n', r.out.size() - 2);
	std::string why = r.out.substr(last == std::string::npos ? 0 : last + 1);
	return why.substr(9, why.size() - 9 - 18);
}

// The common checks of one run over buffer buf.
void Check(const Run &r, const std::string &buf)
{
	uint32_t lo = BufSegOf() * 16u;
	for (uint32_t w : r.writes)
		Expect((w >= 0x2C0 && w < 0x2C8) || (w >= lo && w < lo + buf.size()), "a write outside DOS's text");
	for (size_t i = 0; i < buf.size(); i++) {
		if (r.after[i] == buf[i])
			continue;
		Expect(r.after[i] == '0', "a byte changed to something but '0'");
		Expect(i == 0 || buf[i - 1] == '\n', "a byte changed that begins no line");
		Expect(IsLetter((uint8_t)buf[i]), "a byte changed that is no command letter");
	}
	if (r.result < 0) {
		Expect(r.after == buf, "a refusal changed the buffer");
		bool second = r.out.starts_with("BOOTMUX: already loaded, this line does nothing\n");
		Expect(second ? r.sel == 0xF000FF53 && r.slotList == 0xF000FF53 : r.sel == 0 && r.slotList == 0,
		       "the slots after a refusal");
		size_t last = r.out.rfind('\n', r.out.size() - 2);
		std::string why = r.out.substr(last == std::string::npos ? 0 : last + 1);
		Expect(why.starts_with("BOOTMUX: ") &&
			       (second || why.ends_with("; nothing changed\n")),
		       "a refusal that does not end with its one line");
		return;
	}
	Expect(r.readHi < lo + buf.size(), "a read behind DOS's text, and the driver went on");
	Expect(r.sel <= MaxBlocks, "a selection past the 14th");
	Expect(r.result < ListMax + 1, "the list too long");
	if (r.result == 0) {
		Expect(r.slotList == 0, "a list pointer without a list");
		return;
	}
	Expect(r.slotList == 0x07000060, "the list pointer");
}

// ------------------------------------------------------- the manual's rules

// A line as the driver looks at it: CR bytes out, a NUL ends its text, the
// first LineMax characters; cut: it had more.
struct CfgLine {
	std::string text;
	bool cut = false;
};

std::vector<CfgLine> Lines(const std::string &cfg)
{
	std::vector<CfgLine> v;
	size_t end = std::min(cfg.find('\x1a'), cfg.size());
	for (size_t i = 0; i < end;) {
		size_t e = std::min(cfg.find('\n', i), end);
		CfgLine l{cfg.substr(i, e - i)};
		std::erase(l.text, '\r');
		if (l.text.find('\0') != std::string::npos)
			l.text.resize(l.text.find('\0'));
		l.cut = l.text.size() > LineMax;
		if (l.cut)
			l.text.resize(LineMax);
		v.push_back(l);
		i = e + 1;
	}
	return v;
}

// Blanks and tabs out, letters upper case.
std::string Squeezed(const std::string &s)
{
	std::string q;
	for (char c : s)
		if (c != ' ' && c != '\t')
			q += c >= 'a' && c <= 'z' ? (char)(c - 32) : c;
	return q;
}

bool DriverLine(const std::string &l)
{
	std::string q = Squeezed(l);
	return q.starts_with("DEVICE=") && q.find("BOOTMUX.SYS", 7) != std::string::npos;
}

enum Kind { Other, End, Header, Directive };

Kind KindOfLine(const std::string &l)
{
	std::string q = Squeezed(l);
	if (!q.starts_with("DEVICE=BOOTMUX"))
		return Other;
	q.erase(0, 14);
	return q == "END" ? End : q.starts_with("\"") ? Header : Directive;
}

bool Delimiter(char c) { return c == '/' || c == 0 || c == ' ' || c == '\t' || c == '=' || c == ',' || c == ';'; }

std::string Upper(std::string s)
{
	for (char &c : s)
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 32);
	return s;
}

// A DEVICE= line whose first byte past the delimiters is a B (or a CR), with
// a NUL among the bytes DOS drops before it: DOS's copy may be that of a
// DEVICE=BOOTMUX line where the file's text, which the NUL ends, is none, so
// the driver refuses it.
bool HiddenMux(const std::string &raw)
{
	size_t s = 0;
	bool nul = false;
	while (s < raw.size() && (uint8_t)raw[s] <= ' ')
		nul |= raw[s++] == 0;
	size_t e = s;
	while (e < raw.size() && !Delimiter(raw[e]) && raw[e] != '\r' && raw[e] != '\n')
		e++;
	if (Upper(raw.substr(s, e - s)) != "DEVICE")
		return false;
	while (e < raw.size() && Delimiter(raw[e]))
		nul |= raw[e++] == 0;
	return nul && e < raw.size() && (raw[e] == 'B' || raw[e] == 'b' || raw[e] == '\r');
}

// A line DOS may read into the next (a bare LF after a command that takes a
// file name or text, COMMENT= included, and only delimiters), or whose
// first 38 bytes do not tell.
bool MayJoin(const std::string &raw, bool dos5)
{
	static const char *const Takes[] = {"DEVICE", "INSTALL", "IFS", "SHELL", "SWITCHES", "COMMENT"};
	static const char *const Dos4[] = {"BUFFERS", "BREAK", "FILES", "FCBS", "LASTDRIVE", "MULTITRACK",
					   "DRIVPARM", "STACKS", "COUNTRY", "CPSW", "REM"};
	size_t s = 0;
	while (s < raw.size() && (uint8_t)raw[s] <= ' ')
		s++;
	size_t e = s;
	while (e < raw.size() && !Delimiter(raw[e]) && raw[e] != '\r' && raw[e] != '\n')
		e++;
	std::string word = Upper(raw.substr(s, e - s));
	bool takes = false;
	for (const char *t : Takes)
		takes |= word == t;
	if (dos5 && !takes) {
		takes = true;
		for (const char *t : Dos4)
			takes &= word != t;
	}
	if (!takes)
		return false;
	while (e < raw.size() && Delimiter(raw[e]))
		e++;
	return e - s >= 37 || (e < raw.size() && raw[e] == '\n');
}

// The options on the driver's line: /D:n and /T:s. unsure: a value of more
// than three digits.
struct Opts {
	int def = 1, timeout = -1;
	bool unsure = false;
};

Opts OptsOf(const std::string &l)
{
	Opts o;
	size_t p = l.find('=') + 1;
	while (p < l.size() && (l[p] == ' ' || l[p] == '\t'))
		p++;
	while (p < l.size() && l[p] != ' ' && l[p] != '\t' && l[p] != '/')
		p++;
	while (p < l.size()) {
		if (l[p] == ' ' || l[p] == '\t') {
			p++;
			continue;
		}
		size_t e = p + 1;
		while (e < l.size() && l[e] != ' ' && l[e] != '\t' && l[e] != '/')
			e++;
		std::string t = Upper(l.substr(p, e - p));
		p = e;
		if (t.size() < 4 || (t.compare(0, 3, "/D:") != 0 && t.compare(0, 3, "/T:") != 0) ||
		    t.find_first_not_of("0123456789", 3) != std::string::npos)
			continue;
		if (t.size() > 6) {
			o.unsure = true;
			continue;
		}
		int v = atoi(t.c_str() + 3);
		if (t[1] == 'D')
			o.def = v;
		else if (v <= 99)
			o.timeout = v;
	}
	return o;
}

// The block the keys choose: the block's key, or Enter for the highlight,
// which Up and Down move round; the countdown takes the default unless a
// key comes first; /T:0 shows no menu.
int Choice(int shown, const Opts &o, const uint8_t *h)
{
	if (shown == 0)
		return 0;
	int hi = o.def >= 1 && o.def <= shown ? o.def : 1;
	std::vector<uint16_t> keys;
	for (int i = 5; i < 8; i++)
		if (KeyTab[h[i] & 15])
			keys.push_back(KeyTab[h[i] & 15]);
	if (o.timeout == 0 || (o.timeout > 0 && keys.empty()))
		return hi;
	keys.push_back(0x1C0D);
	for (uint16_t k : keys) {
		char c = (char)k;
		uint8_t scan = (uint8_t)(k >> 8);
		if (c >= 'a' && c <= 'z')
			c = (char)(c - 32);
		int b = c >= '1' && c <= '9' ? c - '0' : c >= 'A' && c <= 'E' ? c - 'A' + 10 : 0;
		if (b >= 1 && b <= shown)
			return b;
		if (c == '\r')
			return hi;
		if ((c == 0 || c == (char)0xE0) && scan == 0x48)
			hi = hi > 1 ? hi - 1 : shown;
		else if ((c == 0 || c == (char)0xE0) && scan == 0x50)
			hi = hi < shown ? hi + 1 : 1;
	}
	return hi;
}

// What the rules give for the file with the driver on line own: the
// selection, the lines taken out (by their number), the list.
struct Expected {
	int sel = 0;
	bool unsure = false;          // options or a SET line the rules here do not judge
	std::vector<bool> out;        // from line 1
	std::string list;
};

Expected Rules(const std::vector<CfgLine> &lines, int own, const uint8_t *h)
{
	Expected x;
	int blocks = 0;
	bool tail = false;
	for (int k = own + 1; k <= (int)lines.size() && !tail; k++) {
		Kind kind = KindOfLine(lines[k - 1].text);
		blocks += kind == Header;
		tail = kind == End;
	}
	Opts o = OptsOf(lines[own - 1].text);
	x.unsure = o.unsure;
	x.sel = Choice(std::min(blocks, (int)MaxBlocks), o, h);
	x.out.assign(lines.size() + 1, false);
	int blk = 0;
	tail = false;
	for (int k = own + 1; k <= (int)lines.size(); k++) {
		const CfgLine &l = lines[k - 1];
		Kind kind = KindOfLine(l.text);
		bool runs = tail || blk == 0 || blk == x.sel;
		blk += !tail && kind == Header;
		x.out[k] = kind != Other || !runs;
		tail |= kind == End;
		if (kind != Directive || !runs)
			continue;
		// DEVICE=BOOTMUX SET NAME=value
		size_t p = 0;
		for (int n = 0; n < 14; p++)
			n += l.text[p] != ' ' && l.text[p] != '\t';
		while (p < l.text.size() && (l.text[p] == ' ' || l.text[p] == '\t'))
			p++;
		std::string rest = l.text.substr(p);
		if (Upper(rest.substr(0, 3)) != "SET" || (rest.size() > 3 && rest[3] != ' ' && rest[3] != '\t'))
			continue;
		x.unsure |= l.cut;
		size_t b = rest.find_first_not_of(" \t", 3), e = rest.find_last_not_of(" \t");
		std::string s = b == std::string::npos ? "" : rest.substr(b, e + 1 - b);
		size_t eq = s.find('=');
		if (s.size() >= 80 || eq == std::string::npos || eq == 0 || x.list.size() + s.size() + 2 > ListMax)
			continue;
		x.list += Upper(s.substr(0, eq)) + s.substr(eq) + '\0';
	}
	if (!x.list.empty())
		x.list += '\0';
	return x;
}

// A run that went on, against the rules: the lines taken out in DOS's
// buffer buf (each line's command letter, unless DOS left nothing to take
// out), the selection and the list.
void CheckRules(const Run &r, const std::string &buf, const std::vector<CfgLine> &lines, const Expected &x)
{
	if (x.unsure)
		return;
	Expect(r.sel == (uint32_t)x.sel, "a block chosen against the keys");
	Expect(r.list == x.list, "a list against the SET lines");
	size_t at = 0;
	for (size_t k = 1; k <= lines.size(); k++) {
		Expect(at < buf.size(), "the buffer's lines end before the file's");
		bool changed = r.after[at] != buf[at];
		Expect(changed == (x.out[k] && buf[at] != '\n' && buf[at] != '0'), "a line taken out or kept against the rules");
		at = buf.find('\n', at) + 1;
	}
	for (; at < buf.size(); at++)
		Expect(r.after[at] == buf[at], "a change past the file's last line");
}

// ------------------------------------------------------ step mode and F5
// With F8 typed first, the answers come after the menu's keys, drawn from
// bytes 2-4 (and then Esc, so that the questions end). The run is held
// against one with the same input but without F5 and F8, which the rules
// here judge: the block and the list are the same, the lines that DOS
// would run after the driver's are asked in file order (until Esc or F5),
// and exactly the lines answered N, and from an F5 on every line DOS
// reads, are taken out beyond the plain run's. After F5 typed first, every
// line after the driver's is out, selection 0, the driver's string.
const uint8_t StepBits = 32 | 64;

void StepKeys(const uint8_t *h, uint32_t at)
{
	if (!(h[8] & StepBits))
		return;
	Fake.keys.insert(Fake.keys.begin(), {0, (uint16_t)(h[8] & 64 ? KeyF5 : KeyF8)});
	static const uint16_t Answers[16] = {0x1579, 0x1559, 0x1C0D, 0x1579, 0x316E, 0x314E, 0x316E, 0x316E,
					     0x1579, 0x316E, 0x011B, KeyF5, 0x2D78, KeyBreak, 0x3B00, 0x1579};
	uint32_t x = (uint32_t)(h[2] | h[3] << 8 | h[4] << 16) | 1;
	for (int i = 0; i < 48; i++) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		Fake.keys.push_back({at++, Answers[x % 16]});
	}
	Fake.keys.push_back({at, 0x011B});
}

// A file line as its question shows it.
std::string Asked(const std::string &line)
{
	std::string s = line.substr(0, 70);
	for (char &c : s)
		if ((uint8_t)c < ' ')
			c = ' ';
	return s;
}

void CheckSteps(const Run &r, const std::string &buf, long ptr, const std::string &cfg, const uint8_t *h, int own,
		const std::vector<CfgLine> &lines, const Expected &x)
{
	uint8_t plainH[10];
	memcpy(plainH, h, 10);
	plainH[8] &= (uint8_t)~StepBits;
	Run plain = Once(buf, ptr, cfg, plainH);
	Check(plain, buf);
	if (plain.result >= 0)
		CheckRules(plain, buf, lines, x);
	std::vector<size_t> at(1, 0);   // each line's start in the buffer
	for (size_t k = 1; k < lines.size(); k++)
		at.push_back(buf.find('\n', at.back()) + 1);
	std::string want = buf;
	if (r.skip) {
		Expect(r.sel == 0 && r.list == std::string("BOOTSKIP=F5\0\0", 13), "a skipped start's hand-over");
		for (size_t k = own; k < lines.size(); k++)
			if (buf[at[k]] != '\n' && buf[at[k]] != '0')
				want[at[k]] = '0';
		Expect(r.after == want, "after F5 a line after the driver's runs, or another changed");
		return;
	}
	Expect(plain.result >= 0 && r.sel == plain.sel && r.list == plain.list, "step mode chose otherwise");
	// The questions and their answers, after the choice.
	struct Question {
		std::string text, answer, then;
	};
	std::vector<Question> q;
	std::string all = "\n" + r.out;
	size_t from = std::min(all.find("\nBOOTMUX: block "), all.find("\nBOOTMUX: no blocks, "));
	from = from == std::string::npos ? r.out.size() : r.out.find('\n', from) + 1;   // the choice's line
	for (size_t i = from; i < r.out.size();) {
		size_t e = r.out.find('\n', i);
		std::string l = r.out.substr(i, e - i);
		i = e + 1;
		size_t p = l.rfind(" [Y,N]? ");
		if (p == std::string::npos)
			continue;
		size_t e2 = r.out.find('\n', i);
		q.push_back({l.substr(0, p), l.substr(p + 8), e2 == std::string::npos ? "" : r.out.substr(i, e2 - i)});
	}
	want = plain.after;
	size_t n = 0;
	bool asking = r.step, cut = false;
	for (size_t k = own; k < lines.size(); k++) {
		uint8_t c = (uint8_t)buf[at[k]];
		if (cut && c != '\n' && c != '0')
			want[at[k]] = '0';
		if (cut || !asking || plain.after[at[k]] != buf[at[k]] || c == '\n' || c == '0' || c == 'B' || c == 0xFF ||
		    c == 'Y')
			continue;
		Expect(n < q.size(), "a line DOS would run not asked");
		Expect(q[n].text == Asked(lines[k].text), "a question shows another line");
		Expect(q[n].answer == "Y" || q[n].answer == "N", "an answer neither Y nor N");
		if (q[n].answer == "N")
			want[at[k]] = '0';
		cut = q[n].then == "BOOTMUX: no later line runs";
		asking = q[n].then != "BOOTMUX: every later line runs, without a question";
		n++;
	}
	Expect(n == q.size(), "a question for a line DOS would not run");
	Expect(r.after == want, "the answers took out other lines");
}

// A DEVICE= line's letter changed to or from 0FFh, the pre-scan's mark, is
// a line that has run (or has not) and so is not asked (or is): the
// answers then fall on other lines.
bool StepsSeeDamage(const uint8_t *h, const std::string &buf, size_t at)
{
	return (h[8] & StepBits) && (at == 0 || buf[at - 1] == '\n') && ((uint8_t)buf[at] == 0xFF || h[4] == 0xFF);
}

// Lines put in at the first line end from `from` on, to grow the file to
// size bytes.
std::string Grown(std::string cfg, size_t size, size_t from, uint8_t how)
{
	const char *eol = how & 32 ? "\n" : "\r\n";
	std::string line = std::string(how & 16 ? "FILES=1" : "REM r") + eol, fill;
	size_t at = cfg.find('\n', from % (cfg.size() + 1));
	at = at == std::string::npos ? cfg.size() : at + 1;
	size_t last = how & 64 ? 0 : strlen(eol);
	if (cfg.size() + 5 + last > size)
		return cfg;
	while (cfg.size() + fill.size() + line.size() + 9 + last < size)
		fill += line;
	size_t n = size - cfg.size() - fill.size();
	fill += "REM " + std::string(n - 4 - last, 'r') + (last ? eol : "");
	if (at == cfg.size() || how & 64)   // the last line without its end stays last
		return cfg + fill;
	return cfg.insert(at, fill);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 10 || size > 70000)
		return 0;
	const uint8_t *h = data;
	std::string cfg((const char *)data + 10, size - 10);
	if ((h[9] >> 4) == 15)
		cfg = Grown(cfg, (h[4] & 128 ? 12000 : 65512) + (h[4] & 15), (size_t)(h[2] | h[3] << 8), h[4]);
	bool inStep;
	std::string buf = Dos4Buffer(cfg, &inStep);
	if (buf.size() > 0xFFFF || std::min(cfg.find('\x1a'), cfg.size()) + 2 > 0xFFFF)
		return 0;   // DOS itself takes no more
	bool dos5 = (h[9] & 7) == 1;
	if (dos5)   // MS-DOS 5's letters for commands 4.00 has not
		for (size_t i = 0; i < buf.size(); i++)
			if (buf[i] == 'Z' && (i == 0 || buf[i - 1] == '\n'))
				buf[i] = 'U';
	std::vector<CfgLine> lines = Lines(cfg);

	// The driver lines of the file that DOS has as D lines.
	std::vector<long> ptrs;
	for (size_t k = 1; k <= lines.size(); k++)
		if (DriverLine(lines[k - 1].text)) {
			long p = Dos4Pointer(buf, (int)k);
			if (p > 0)
				ptrs.push_back(p);
		}
	uint16_t pos = (uint16_t)(h[2] | h[3] << 8);
	long ptr = ptrs.empty() ? pos % (buf.size() + 1) : ptrs[h[1] % ptrs.size()];
	std::string init = Dos4AtInit(buf, ptr);
	int own = 1;
	for (long i = 0; i + 1 < ptr; i++)
		own += init[i] == '\n';

	Run good = Once(init, ptr, cfg, h);
	Check(good, init);
	if (!inStep)
		Expect(good.result < 0, "DOS's copy runs a line into the next, and the driver went on");
	Expected x;
	if (!ptrs.empty())
		x = Rules(lines, own, h);
	if (good.result >= 0) {
		Expect(!ptrs.empty(), "the driver went on from a line that is no driver line");
		if (h[8] & StepBits)
			CheckSteps(good, init, ptr, cfg, h, own, lines, x);
		else
			CheckRules(good, init, lines, x);
	}

	// When the driver must refuse, and why; when it must go on.
	bool mayJoin = false, hidden = false;
	size_t text = std::min(cfg.find('\x1a'), cfg.size());
	for (size_t i = 0; i < text; i = cfg.find('\n', i) + 1) {
		size_t e = std::min(cfg.find('\n', i), text);
		mayJoin |= MayJoin(cfg.substr(i, e == text ? e - i : e + 1 - i), dos5);
		hidden |= HiddenMux(cfg.substr(i, e - i));
		if (e == text)
			break;
	}
	std::string why = Why(good);
	int dos = h[9] & 7;
	if (ptrs.empty() || (h[8] & 1))
		;
	else if (dos == 5)
		Expect(why == "the DR-DOS kernel has a menu of its own (SWITCH=)", "a DR-DOS kernel not refused");
	else if (h[8] & 2)
		Expect(why == "the FreeDOS kernel has a menu of its own (MENU)", "the FreeDOS kernel not refused");
	else if (dos == 2 || dos == 3)
		Expect(why == "needs MS-DOS 4 or 5", "another DOS version not refused");
	else if (dos == 4)
		Expect(why == "DOS does not tell the boot drive", "no boot drive, and not refused");
	else if (inStep && !mayJoin) {
		size_t outs = 0;
		for (size_t k = 1, at = 0; k <= lines.size(); k++, at = init.find('\n', at) + 1)
			outs += x.out[k] && init[at] != '\n' && init[at] != '0';
		std::string file = Fake.bootDrv == 3 ? "C:\\CONFIG.SYS" : "A:\\CONFIG.SYS";
		if (h[8] & 8)
			Expect(why == "cannot read " + file, "a failed read not refused");
		else if (text > 65520)
			Expect(why == file + " is too large", "a file too large not refused");
		else if (hidden)
			Expect(good.result < 0, "a NUL before a DEVICE=BOOTMUX line's B not refused");
		else if (x.unsure || (h[8] & StepBits))   // answered N, lines count against the limit
			;
		else if (outs > MaxOut)
			Expect(why == "more than 1024 lines to take out", "more than 1024 lines to take out");
		else
			Expect(good.result >= 0, "the right buffer refused");
	}

	int damage = h[0] & 7;
	if (damage < 4 || buf.empty())
		return 0;
	if ((h[9] & 8) && damage < 7 && !cfg.empty()) {
		// The file changed after DOS read it: refused, or the very same
		// changes as for the file DOS read.
		std::string disk = cfg;
		size_t at = pos % disk.size();
		if (damage == 4)
			disk[at] = (char)h[4];
		else if (damage == 5)
			disk.erase(at, 1);
		else
			disk.insert(at, 1, (char)h[4]);
		Run r = Once(init, ptr, disk, h, &cfg);
		Check(r, init);
		// Refused, or the very same changes as for the file DOS read; where
		// that file was refused (a line DOS might have run into the next),
		// the changes that DOS's copy asks for. A letter of another case
		// DOS's copy cannot tell, nor a change in what a COMMENT= character
		// made DOS skip: there the changes are those the file on disk asks
		// for.
		bool caseOnly = damage == 4 && disk[at] != cfg[at] && Upper(disk.substr(at, 1)) == Upper(cfg.substr(at, 1));
		bool comments = false;
		for (size_t i = 0; i < at; i = cfg.find('\n', i) + 1) {
			size_t s = i;
			while (s < cfg.size() && (uint8_t)cfg[s] <= ' ' && cfg[s] != '\n')
				s++;
			comments |= Upper(cfg.substr(s, 7)) == "COMMENT";
			if (cfg.find('\n', i) == std::string::npos)
				break;
		}
		if (r.result >= 0 && !(h[8] & StepBits) && (caseOnly || comments)) {
			std::vector<CfgLine> now = Lines(disk);
			CheckRules(r, init, now, Rules(now, own, h));
		} else if (r.result >= 0 && !(h[8] & StepBits) && good.result >= 0)
			Expect(r.after == good.after && r.sel == good.sel && r.list == good.list,
			       "a file changed after DOS read it, taken otherwise");
		else if (r.result >= 0 && !(h[8] & StepBits)) {
			Expect(!ptrs.empty(), "a file changed after DOS read it, taken from no driver line");
			CheckRules(r, init, lines, x);
		}
		return 0;
	}
	std::string bad = init;
	long badPtr = ptr;
	size_t at = pos % bad.size();
	if (damage == 4)
		bad[at] = (char)h[4];
	else if (damage == 5)
		bad.erase(at, 1);
	else if (damage == 6)
		bad.insert(at, 1, (char)h[4]);
	else
		badPtr = std::max(0L, std::min((long)bad.size(), ptr + h[4] - 128));
	if (bad == init && badPtr == ptr)
		return 0;
	Run r = Once(bad, badPtr, cfg, h);
	Check(r, bad);
	if (r.result < 0)
		return 0;
	// Taken as DOS's copy: its lines must be the file's, taken out by the
	// rules; a byte changed in place, the very same changes.
	int badOwn = 1;
	for (long i = 0; i + 1 < badPtr; i++)
		badOwn += bad[i] == '\n';
	Expect(badOwn <= (int)lines.size() && DriverLine(lines[badOwn - 1].text), "a damaged buffer's driver line is none");
	if (!(h[8] & StepBits))
		CheckRules(r, bad, lines, Rules(lines, badOwn, h));
	if (damage == 4 && !StepsSeeDamage(h, init, at)) {
		for (size_t i = 0; i < bad.size(); i++)
			Expect((r.after[i] != bad[i]) == (good.after[i] != init[i]), "a damaged buffer changed otherwise");
		Expect(r.sel == good.sel && r.list == good.list, "a damaged buffer chose otherwise");
	}
	return 0;
}
