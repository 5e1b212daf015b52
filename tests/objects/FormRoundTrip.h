#pragma once
// Form descriptions in the object tests: read one, and check what a form writes.
#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>
#include <string>

#include "platform/FormReader.h"
#include "platform/FormWriter.h"

namespace vantor::test {

// A form read from its description, owned by the caller.
inline std::unique_ptr<TComponent> ReadForm(const std::string& text) {
    return std::unique_ptr<TComponent>(ReadComponent(text, nullptr));
}

// What the form writes: it holds each of the lines and reads back to the same text.
inline std::string ExpectWrittenBack(TComponent* form, std::initializer_list<const char*> lines) {
    const std::string written = WriteComponent(form);
    for (const char* line : lines)
        EXPECT_NE(written.find(line), std::string::npos) << line << " missing from\n" << written;
    EXPECT_EQ(WriteComponent(ReadForm(written).get()), written);
    return written;
}

} // namespace vantor::test
