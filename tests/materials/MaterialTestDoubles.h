#pragma once
// Test doubles shared by the colour and material tests.

#include <cstring>
#include <string>
#include <vector>

#include "math/VectorGeometry.h"
#include "scene/GLMisc.h"

namespace vantor::test {

// An owner (or library-material user) that counts the changes reported to it.
class TCountingOwner : public TGLUpdateAbleObject {
public:
    TCountingOwner() : TGLUpdateAbleObject(nullptr) {}
    void SignalChange(TObject* sender) override {
        ++signals;
        last_sender = sender;
        log.push_back("owner");
    }
    int signals = 0;
    TObject* last_sender = nullptr;
    std::vector<std::string> log;
};

inline bool SameBits(const TVec4& a, const TVec4& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

} // namespace vantor::test
