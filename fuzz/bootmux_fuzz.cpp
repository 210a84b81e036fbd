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
//   the rest   the bytes of CONFIG.SYS.
// DOS's buffer is made by the model of MS-DOS 4.00. Checked: nothing is
// written outside DOS's buffer but the two slots; the only bytes changed in
// it are command letters at the starts of its lines turned into '0', and
// exactly those of the lines that the layout rules, told afresh here, take
// out; no byte is read past the text DOS read (and its CR LF); a refusal
// changes nothing and zeroes both slots; a changed buffer is either refused
// or treated exactly as the right one; the right buffer is never refused
// (unless DOS itself reads a line into the next); the list is well formed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../bootmux/bootmux.h"
#include "../rask/linekind.h"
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
	bool step = false, skip = false;   // F8's and F5's state at the end
};

bool IsLetter(uint8_t c)
{
	return c == 0xFF || (c != 0 && strchr("BCDFXLMPKQSIJWY01Z", c) != nullptr);
}

void StepKeys(const uint8_t *h, uint32_t at);

Run Once(const std::string &buf, long ptr, const std::string &cfg, const uint8_t *h)
{
	FakeDrvReset();
	Fake.cfg = cfg;
	Fake.loaded = h[8] & 1;
	if (h[8] & 2)
		Fake.oem = 0xFD;
	if (h[8] & 4)
		Fake.readChunk = 7;
	if (h[8] & 8)
		Fake.failReadAt = 2;
	if (h[8] & 16)
		Fake.bootDrv = 3;
	uint32_t at = 5;
	for (int i = 5; i < 8; i++, at += 5)
		if (KeyTab[h[i] & 15])
			Fake.keys.push_back({at, KeyTab[h[i] & 15]});
	Fake.keys.push_back({at + 200, 0x1C0D});
	StepKeys(h, at + 201);
	FakePutBuf(buf);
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
	r.step = StepOn;
	r.skip = Skip;
	uint32_t lo = BufSegOf() * 16u;
	size_t text = cfg.find('\x1a');
	text = text == std::string::npos ? cfg.size() : text;
	if (Fake.readHi >= lo)
		Expect(Fake.readHi < lo + text + 2 || Fake.readHi < lo + (uint32_t)ptr, "read past DOS's text");
	Expect(Fake.opens == Fake.closes, "the file left open");
	return r;
}

// The common checks of one run over buffer buf.
void Check(const Run &r, const std::string &buf)
{
	uint32_t lo = BufSegOf() * 16u;
	for (uint32_t w : r.writes)
		Expect((w >= 0x2C0 && w < 0x2C8) || (w >= lo && w < lo + buf.size()), "a write outside the buffer");
	for (size_t i = 0; i < buf.size(); i++) {
		if (r.after[i] == buf[i])
			continue;
		Expect(r.after[i] == '0', "a byte changed to something but '0'");
		Expect(i == 0 || buf[i - 1] == '\n', "a byte changed that begins no line");
		Expect(IsLetter((uint8_t)buf[i]), "a byte changed that is no command letter");
	}
	if (r.result < 0) {
		Expect(r.after == buf, "a refusal changed the buffer");
		bool second = r.out.find("already loaded") != std::string::npos;
		Expect(second ? r.sel == 0xF000FF53 && r.slotList == 0xF000FF53 : r.sel == 0 && r.slotList == 0,
		       "the slots after a refusal");
		size_t last = r.out.rfind('\n', r.out.size() - 2);
		std::string why = r.out.substr(last == std::string::npos ? 0 : last + 1);
		Expect(why.starts_with("BOOTMUX: ") &&
			       (second || why.ends_with("; nothing changed\n")),
		       "a refusal that does not end with its one line");
		return;
	}
	Expect(r.sel <= MaxBlocks, "a selection past the 14th");
	Expect(r.result < ListMax + 1, "the list too long");
	if (r.result == 0) {
		Expect(r.slotList == 0, "a list pointer without a list");
		return;
	}
	Expect(r.slotList == 0x07000060, "the list pointer");
	Expect(r.list.size() >= 2 && r.list[r.list.size() - 1] == 0 && r.list[r.list.size() - 2] == 0,
	       "the list's end");
	for (size_t i = 0; i + 1 < r.list.size();) {
		size_t e = r.list.find('\0', i);
		std::string s = r.list.substr(i, e - i);
		size_t eq = s.find('=');
		Expect(!s.empty() && s.size() < 80 && eq != std::string::npos && eq > 0, "a string ENVLIFT cannot take");
		for (size_t k = 0; k < eq; k++)
			Expect(!(s[k] >= 'a' && s[k] <= 'z'), "a name not upper case");
		i = e + 1;
	}
}

// The file's lines as the driver reads them (CR out, a NUL ends the text,
// at most LineMax characters looked at).
std::vector<std::string> Lines(const std::string &cfg)
{
	std::vector<std::string> v;
	size_t end = std::min(cfg.find('\x1a'), cfg.size());
	for (size_t i = 0; i < end;) {
		size_t e = std::min(cfg.find('\n', i), end);
		std::string l = cfg.substr(i, e - i);
		std::erase(l, '\r');
		if (l.find('\0') != std::string::npos)
			l.resize(l.find('\0'));
		if (l.size() > LineMax)
			l.resize(LineMax);
		v.push_back(l);
		i = e + 1;
	}
	return v;
}

// What a run that was not refused must have changed: told afresh from the
// layout rules, line by line after the driver's own line k.
void CheckLayout(const Run &r, const std::string &buf, const std::string &cfg, int own)
{
	std::vector<std::string> lines = Lines(cfg);
	size_t at = 0;
	int blk = 0;
	bool tail = false;
	for (int k = 1; k <= (int)lines.size(); k++) {
		const char *l = lines[k - 1].c_str();
		bool out = false;
		if (k > own) {
			int kind = KindOf(l);
			if (tail)
				out = kind != LkOther;
			else if (kind == LkEnd)
				out = tail = true;
			else if (kind == LkHeader)
				out = ++blk;
			else
				out = kind == LkDirective || (blk != 0 && blk != (int)r.sel);
		}
		bool changed = r.after[at] != buf[at];
		Expect(changed == (out && buf[at] != '\n' && buf[at] != '0'), "a line taken out or kept against the rules");
		size_t e = buf.find('\n', at);
		Expect(e != std::string::npos, "the buffer's lines end before the file's");
		at = e + 1;
	}
	// Nothing beyond the file's lines.
	for (; at < buf.size(); at++)
		Expect(r.after[at] == buf[at], "a change past the file's last line");
}

// ------------------------------------------------------ step mode and F5
// With F8 typed first, the answers come after the menu's keys, drawn from
// bytes 2-4 (and then Esc, so that the questions end). The run is held
// against one with the same input but without F5 and F8, which the layout
// oracle checks: the block and the list are the same, the lines that
// DOS would run after the driver's are asked in file order (until Esc or
// F5), and exactly the lines answered N, and from an F5 on every line
// DOS reads, are taken out beyond the plain run's. After F5 typed first,
// every line after the driver's is out, selection 0, the driver's string.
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

void CheckSteps(const Run &r, const std::string &buf, long ptr, const std::string &cfg, const uint8_t *h, int own)
{
	uint8_t plainH[9];
	memcpy(plainH, h, 9);
	plainH[8] &= (uint8_t)~StepBits;
	Run plain = Once(buf, ptr, cfg, plainH);
	Check(plain, buf);
	if (plain.result >= 0)
		CheckLayout(plain, buf, cfg, own);
	std::vector<std::string> lines = Lines(cfg);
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
		Expect(q[n].text == Asked(lines[k]), "a question shows another line");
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 9 || size > 70000)
		return 0;
	const uint8_t *h = data;
	std::string cfg((const char *)data + 9, size - 9);
	std::string buf = Dos4Buffer(cfg);
	if (buf.size() > 0xFFF0)
		return 0;

	// The driver lines of the file that DOS has as D lines.
	std::vector<long> ptrs;
	{
		size_t i = 0;
		int k = 1;
		while (i < cfg.size()) {
			size_t e = cfg.find('\n', i);
			if (cfg.find('\x1a', i) < e)
				break;
			std::string l = cfg.substr(i, e == std::string::npos ? std::string::npos : e - i);
			std::erase(l, '\r');
			if (l.find('\0') != std::string::npos)
				l.resize(l.find('\0'));
			if (l.size() > LineMax)   // the driver looks at no more of a line
				l.resize(LineMax);
			if (IsDriver(l.c_str())) {
				long p = Dos4Pointer(buf, k);
				if (p > 0)
					ptrs.push_back(p);
			}
			if (e == std::string::npos)
				break;
			i = e + 1;
			k++;
		}
	}
	uint16_t pos = (uint16_t)(h[2] | h[3] << 8);
	long ptr = ptrs.empty() ? pos % (buf.size() + 1) : ptrs[h[1] % ptrs.size()];
	std::string init = Dos4AtInit(buf, ptr);

	Run good = Once(init, ptr, cfg, h);
	Check(good, init);
	if (good.result >= 0) {
		int own = 1;
		for (long i = 0; i + 1 < ptr; i++)
			own += init[i] == '\n';
		if (h[8] & StepBits)
			CheckSteps(good, init, ptr, cfg, h, own);
		else
			CheckLayout(good, init, cfg, own);
	}
	if (!ptrs.empty() && !(h[8] & 11) && Dos4InStep(cfg))
		Expect(good.result >= 0, "the right buffer refused");

	int damage = h[0] & 7;
	if (damage < 4 || buf.empty())
		return 0;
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
	// A byte changed in place: refused, or the very same changes made.
	if (damage == 4 && r.result >= 0 && !StepsSeeDamage(h, init, at)) {
		for (size_t i = 0; i < bad.size(); i++)
			Expect((r.after[i] != bad[i]) == (good.after[i] != init[i]), "a damaged buffer changed otherwise");
		Expect(r.sel == good.sel && r.list == good.list, "a damaged buffer chose otherwise");
	}
	return 0;
}
