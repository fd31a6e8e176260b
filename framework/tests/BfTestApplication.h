/*
 * Code under test gets its strings and notification bus through the installed interface, while the
 * test fills the same table with setString and reaches the same bus through bus().
 */
#pragma once
// A stand-in for the application object in tests: a string table and a
// notification bus, installed as the application for its lifetime.

#include <map>
#include <mutex>

#include "base/XpString.h"
#include "framework/BfApplicationServices.h"
#include "framework/BfNotificationManager.h"

class BfTestApplication final : public IBfApplicationServices {
public:
    BfTestApplication() { bfSetApplicationServices(this); }
    // Runs before the members are destroyed, so the bus outlives its installation; null replaces
    // it, not an earlier application, so lifetimes must not overlap.
    ~BfTestApplication() override { bfSetApplicationServices(nullptr); }
    BfTestApplication(const BfTestApplication&) = delete;
    BfTestApplication& operator=(const BfTestApplication&) = delete;

    void setString(const XpString& keyPath, const XpString& text)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_strings[keyPath] = text;
    }

    XpString getString(const XpString& keyPath) override
    {
        std::lock_guard<std::mutex> guard(m_lock);
        const auto found = m_strings.find(keyPath);
        // An unknown key reads like one stored with empty text; the result is built before the
        // lock is released.
        return found == m_strings.end() ? XpString() : found->second;
    }

    BfNotificationManager* getNotificationManager() override { return &m_bus; }
    BfNotificationManager& bus() { return m_bus; }

private:
    std::mutex m_lock;
    std::map<XpString, XpString> m_strings;
    BfNotificationManager m_bus;
};
