// A program that crashes where it says, with the crash reporter on the
// folder it is given: writeThroughNull() writes through a null pointer,
// called from main() through callsIt(). For scripts.Symbolize.
#include "platform/crash/CrashReporter.h"

#include <QString>

namespace {

int *volatile nowhere = nullptr;

[[gnu::noinline]] void writeThroughNull(int value)
{
    *nowhere = value; // the crash
}

[[gnu::noinline]] int callsIt(int value)
{
    writeThroughNull(value); // the call
    return value;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 2)
        return 2;
    CrashReporter::start(CrashReporter::Crashes, QString::fromLocal8Bit(argv[1]));
    const int value = callsIt(argc); // main
    return value - 1;
}
