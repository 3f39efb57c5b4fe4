// Language files as a user drops them into the data folder: whatever they
// hold, loading one translates the messages and the parameter catalogue
// without a crash, and the built-in texts come back after it.
#include "base/ini_file.h"
#include "base/lang_table.h"
#include "params/param_catalogue.h"
#include "fuzz_app.h"


#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StartFuzzApp();
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    IniFile language;
    language.LoadFromBytes(input);
    LoadLanguage(language);
    (void)ParDefs().size();
    (void)LangString(1);
    FillDefaultLangTable();
    if (LangString(96).isEmpty())
        std::abort(); // the built-in texts are whole again
    return 0;
}
