// What the operation tests share: a program folder and a data folder, the
// scripted library reset for each test, and "{pf}" and "{dir}" in expected
// texts standing for the two folders.
#pragma once

#include "OperationError.h"
#include "Placeholders.h"
#include "ScriptedBackup.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <functional>

using namespace test_files;

class OperationTest : public ::testing::Test {
protected:
    void SetUp() override { scripted::Reset(); }

    std::string Expand(const std::string &text) const
    {
        return ::Expand(text, {{"{pf}", program.Path()}, {"{dir}", data.Path()}});
    }

    std::vector<scripted::Call> ExpandCalls(const std::vector<scripted::Call> &calls) const
    {
        std::vector<scripted::Call> expanded;
        for (const auto &c : calls)
            expanded.push_back({c.function, Expand(c.first), Expand(c.second)});
        return expanded;
    }

    // Runs `operation` and returns the message it raised, or "" when it returned.
    static std::string MessageOf(const std::function<void()> &operation)
    {
        try {
            operation();
        } catch (const OperationError &e) {
            return e.what();
        }
        return "";
    }

    TempFolder program, data;
};
