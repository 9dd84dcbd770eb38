/*
 * Gives the platform Error values a category of their own, so they travel as std::error_code with
 * a readable message.
 */
#include "errors.h"

#include <string>

namespace dorvella::platform {

namespace {

class Category : public std::error_category {
public:
    const char* name() const noexcept override { return "dorvella platform"; }
    std::string message(int value) const override {
        switch (static_cast<Error>(value)) {
            case Error::noApplication:
                return "no application to open the document with";
            case Error::openFailed:
                return "the document could not be handed to its application";
            case Error::libraryMissing:
                return "a library could not be loaded";
            case Error::functionMissing:
                return "a function was not found in its library";
        }
        // Values outside the enum, such as 0, fall through the switch to here.
        return "unknown platform error";
    }
};

}  // namespace

const std::error_category& errorCategory() {
    // Categories compare by address, so every code must point at this single instance.
    static const Category category;
    return category;
}

std::error_code make_error_code(Error error) {
    return {static_cast<int>(error), errorCategory()};
}

}  // namespace dorvella::platform
