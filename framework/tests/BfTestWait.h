#pragma once
// Waiting in tests for what other threads do, without sleeping for a fixed
// time: the condition is tested again and again, for at most the tests'
// wait budget (the shared waiting loop of the test fixtures).

#include "fixtures/Eventually.h"

template <class Condition>
bool bfEventually(Condition condition)
{
    return xpfixtures::Eventually(condition);
}
