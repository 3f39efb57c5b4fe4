// Device image files as a user hands them to the program: whatever parses
// is written back to the very same bytes, its page can be built, and a
// restore either refuses it or finds it sound.
#include "base/lang_table.h"
#include "image/image_file.h"
#include "image/image_html.h"
#include "fuzz_app.h"


#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    StartFuzzApp();
    static const bool texts = [] {
        FillDefaultLangTable();
        return true;
    }();
    (void)texts;
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));

    DeviceImage image;
    QString problem;
    if (!ParseImage(input, image, &problem)) {
        if (problem.isEmpty())
            std::abort(); // a refusal always says why
        return 0;
    }
    if (ImageBytes(image) != input)
        std::abort();
    for (const TPar& par : image.Params.Items())
        if (ImageValue(par).size() > 6)
            std::abort();
    (void)ImageProblem(image);
    const QStringList lines = ImageHtmlLines(image, QStringLiteral("fuzz.conf"));
    if (lines.isEmpty() || lines.last() != QLatin1String("</html>"))
        std::abort();
    (void)HtmlBytes1251(lines.join(QStringLiteral("\r\n")));
    return 0;
}
