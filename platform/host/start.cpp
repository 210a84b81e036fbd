// Host start-up: the shell has split the command line already.
#include "../platform.h"

int main(int argc, char **argv)
{
	Exit(ProgMain(argc, argv));
}
