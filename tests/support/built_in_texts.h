#pragma once
// A fixture that starts every test from the built-in Russian texts and the
// catalogue without internal entries, and leaves nothing behind.
#include "base/lang_table.h"
#include "params/param_catalogue.h"

#include <gtest/gtest.h>

class BuiltInTextsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ResetLangTable();
        ResetParDefs();
        ForceInternalMode(false);
        FillDefaultLangTable();
    }
    void TearDown() override
    {
        ResetLangTable();
        ResetParDefs();
    }
};
