/*
 * Turns a CONFIG.SYS text into the buffer DOS would hand over, runs DrvMain on it and gathers the
 * result. RunCore and RunCore2 both end in RunAt. That sets only the file and the buffer in Fake,
 * so keys and ticks set earlier hold.
 */
#include "run.h"

#include "../../bootmux/bootmux.h"
#include "../../rask/linekind.h"
#include "dos4.h"

int DriverLine(const std::string &cfg)
{
	int k = 1;
	for (size_t i = 0; i < cfg.size();) {
		size_t e = cfg.find('\n', i);
		std::string l = cfg.substr(i, e == std::string::npos ? std::string::npos : e - i);
		std::erase(l, '\r');
		if (IsDriver(l.c_str()))
			return k;
		if (e == std::string::npos)
			break;
		i = e + 1;
		k++;
	}
	return -1;
}

Outcome RunCore(const std::string &cfg, int line) { return RunCore2(cfg, cfg, line); }

Outcome RunCore2(const std::string &dosCfg, const std::string &diskCfg, int line)
{
	std::string buf = Dos4Buffer(dosCfg);
	long ptr = Dos4Pointer(buf, line ? line : DriverLine(dosCfg));
	// Without a D on that line the core still runs, with the pointer at 1.
	if (ptr < 0)
		ptr = 1;
	return RunAt(Dos4AtInit(buf, ptr), diskCfg, ptr, Dos4Behind(dosCfg, buf.size()));
}

Outcome RunAt(const std::string &buf, const std::string &diskCfg, long ptr, const std::string &behind)
{
	Outcome o;
	Fake.cfg = diskCfg;
	o.before = buf;
	FakePutBuf(o.before, behind);
	o.result = DrvMain(BufSegOf(), (uint16_t)ptr, ResSeg, ResOff);
	o.after = FakeGetBuf(o.before.size());
	if (o.result > 0)
		o.list.assign(MuxList, (size_t)o.result);
	return o;
}

std::string Rem(std::string buf, std::initializer_list<int> lines)
{
	for (int k : lines) {
		size_t i = 0;
		for (int n = 1; n < k; n++)
			i = buf.find('\n', i) + 1;
		// One character is replaced and the length stays, so line starts hold for the next k.
		buf[i] = '0';
	}
	return buf;
}
