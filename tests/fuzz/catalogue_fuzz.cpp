// The catalogue lookup over any catalogue text: every answer fits the shared
// 1024-byte buffer, and a found text is a piece of the catalogue.
#include "kit/readstrfile.h"
#include "tests/fuzz/fuzz_check.h"

#include <cstring>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Loaded as the console loads it: the bytes, a NUL, and room to spare.
    std::vector<char> text(data, data + size);
    text.resize(size + kReadStringSize, '\0');
    const std::string input(reinterpret_cast<const char *>(data), size);

    // Real IDs, a prefix of one, and an ID taken from the input itself.
    std::vector<std::string> ids = {"TITTLE_MAIN_ID", "TITTLE_", "BUTTON_OK_ID", "FUNC_CALL_ERR", ""};
    size_t bracket = input.find('[');
    if (bracket != std::string::npos)
        ids.push_back(input.substr(bracket + 1, input.find_first_of("]\n\0", bracket + 1) - bracket - 1));

    for (const std::string &id : ids) {
        char *destination = new char[kReadStringSize];
        char *got = CPGetText(id.c_str(), destination, text.data());
        FUZZ_CHECK(got == destination);
        const size_t len = strnlen(destination, kReadStringSize);
        FUZZ_CHECK(len < kReadStringSize);
        const std::string answer(destination, len);
        FUZZ_CHECK(answer == "No Such Name" || input.find(answer) != std::string::npos);
        delete[] destination;
    }
    return 0;
}
