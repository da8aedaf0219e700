#include "common/errors.h"
#include "model/package.h"

#include <cstddef>
#include <cstdint>

// Any byte string must load or fail with a writer's error; nothing else.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    try {
        const ombrine::Project project =
            ombrine::load_bytes(QByteArray(reinterpret_cast<const char *>(data), qsizetype(size)));
        (void)ombrine::package_bytes(project);
    } catch (const ombrine::UserError &) {
    }
    return 0;
}
