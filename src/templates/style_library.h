#pragma once

#include "common/json.h"
#include "model/style_registry.h"

#include <QString>

#include <cstdint>
#include <optional>

namespace ombrine {

inline constexpr const char *LIBRARY_UNREADABLE
    = "My Ombrine Styles could not be read. The saved file was not changed.";
inline constexpr const char *LIBRARY_BUILT_IN = "Duplicate a built-in style before saving it to My Ombrine Styles.";
inline constexpr const char *LIBRARY_NAME_TAKEN = "My Ombrine Styles already contains that name.";
inline constexpr int LIBRARY_VERSION = 1;

// The personal style library: "styles.json" in a data directory, style id ->
// complete definition, shared by every document on the computer. A damaged
// file is never rewritten: every read and save refuses until it is repaired.
// GUI thread only (one library per window).
class StyleLibrary : public PersonalStyleStore
{
public:
    explicit StyleLibrary(const QString &directory);

    QString path() const { return m_path; }
    // id -> definition; empty when there is no file. Throws UserError. The reference stays valid
    // until the next read or write.
    const Json &read() const;
    // Replaces the file atomically; throws UserError with the file error.
    void write(const Json &styles);
    // Refuses built-in ids and a display name another entry uses in any case.
    void save(const Json &definition) override;
    void remove(const std::string &id);

private:
    struct Stamp
    {
        std::int64_t modified_ns = 0;
        std::int64_t size = 0;
        bool operator==(const Stamp &) const = default;
    };

    QString m_path;
    mutable std::optional<Stamp> m_stamp;
    mutable Json m_cache;
};

} // namespace ombrine
