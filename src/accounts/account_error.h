#pragma once

#include "common/errors.h"

namespace ombrine {

// A failure of an account operation; its text is shown as it is, in the account
// dialog's status line or the upload's warning box.
class AccountError : public UserError
{
public:
    using UserError::UserError;
};

namespace account_text {
inline constexpr const char *NOT_AVAILABLE = "Account sign-in is not available in this build yet.";
inline constexpr const char *SIGN_IN_FIRST = "Please sign in first.";
inline constexpr const char *REDIRECT = "Account service returned an unexpected redirect.";
inline constexpr const char *UNEXPECTED = "Account service returned an unexpected response.";
inline constexpr const char *UNAVAILABLE = "Account service is unavailable. Please try again.";
inline constexpr const char *UNREACHABLE
    = "Could not reach your account. Check your internet connection and try again.";
inline constexpr const char *VAULT_UNREADABLE = "Ombrine could not access your saved account. Please sign in again.";
inline constexpr const char *NOT_SAVED_SECURELY = "Ombrine could not save your sign-in securely on this computer, "
                                                  "so you will need to sign in again next time.";
} // namespace account_text

} // namespace ombrine
