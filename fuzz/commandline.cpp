// The command-line grammar of the command runner (what it accepts under a
// sysroot instead of a shell). A line inside the grammar has at least one
// step, each a pipeline of commands with a first word, no word that a shell
// would have expanded, and command-log fields that never hold a raw newline
// or tab; a refused line says why and yields no steps to run.
#include "fuzzenv.h"
#include "vcommandline.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    fuzzenv::setUp();
    const QString line = QString::fromUtf8(reinterpret_cast<const char*>(data), int(size));
    const VCommandLine parsed = VCommandLine::parse(line);
    if (!parsed.ok()) {
        FUZZ_CHECK(!parsed.error.isEmpty() || parsed.steps.isEmpty());
        return 0;
    }
    FUZZ_CHECK(parsed.steps.first().join == VCommandStep::Start);
    for (const VCommandStep& step : parsed.steps) {
        FUZZ_CHECK(!step.pipeline.isEmpty());
        for (const VCommandSimple& cmd : step.pipeline) {
            FUZZ_CHECK(!cmd.argv.isEmpty());
            FUZZ_CHECK(!cmd.argv.first().contains(QLatin1Char('=')));
            for (const VCommandRedirect& r : cmd.redirects) {
                FUZZ_CHECK(r.fd == 1 || r.fd == 2);
                FUZZ_CHECK(r.toStdout || !r.target.isEmpty());
            }
        }
    }
    for (const QString& field : parsed.logFields()) {
        FUZZ_CHECK(!field.contains(QLatin1Char('\n')));
        FUZZ_CHECK(!field.contains(QLatin1Char('\t')));
        FUZZ_CHECK(!field.contains(QLatin1Char('\r')));
    }
    return 0;
}
