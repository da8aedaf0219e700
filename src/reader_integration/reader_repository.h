#pragma once

#include <string>
#include <vector>

namespace ombrine::reader {

struct ReaderEntry
{
    std::string id;
    std::string name;
    std::string email;
};

// The writer's list of beta readers, as the dialogs and the service see it.
class ReaderRepository
{
public:
    virtual ~ReaderRepository() = default;
    // Eligible readers ordered by name, e-mail and id.
    virtual std::vector<ReaderEntry> readers() const = 0;
    // The new reader's id. `name` may be empty; the e-mail then stands for it.
    virtual std::string add_reader(const std::string &email, const std::string &name = {}) = 0;
};

} // namespace ombrine::reader
