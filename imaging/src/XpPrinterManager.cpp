/*
 * Lists the provider's printers by name and opens them on demand. The list is filled at the first
 * query, with an empty pointer for each name; FindPrinter replaces that pointer with an opened
 * printer and returns the same one from then on.
 */
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "imaging/XpPrinter.h"

XpPrinterManager::XpPrinterManager() : XpPrinterManager(xpCreateSystemPrintProvider())
{
}

XpPrinterManager::XpPrinterManager(std::shared_ptr<XpPrintProvider> provider) : m_provider(std::move(provider))
{
}

XpPrinterManager::~XpPrinterManager() = default;

void XpPrinterManager::EnsureEnumerated()
{
    if (!m_enumerated)
        EnumeratePrinters();
}

void XpPrinterManager::EnumeratePrinters()
{
    ClearPrinters();
    // Set before listing, so a provider that fails is not asked again by each query; only a direct
    // call of EnumeratePrinters retries.
    m_enumerated = true;
    if (!m_provider)
        return;
    try {
        std::vector<std::string> names;
        if (!m_provider->ListPrinters(names))
            return;
        for (const std::string& name : names)
            m_printers.emplace(XpString::FromUtf8(name), XpSharedPtr<XpPrinter>());
    } catch (const std::bad_alloc&) {
        // Keeps the printers listed so far.
    }
}

void XpPrinterManager::ClearPrinters()
{
    m_printers.clear();
}

void XpPrinterManager::GetPrinterNames(std::vector<XpString>& names)
{
    EnsureEnumerated();
    for (const auto& entry : m_printers)
        names.push_back(entry.first);
}

int32_t XpPrinterManager::GetPrinterCount()
{
    std::vector<XpString> names;
    GetPrinterNames(names);
    return static_cast<int32_t>(names.size());
}

XpString XpPrinterManager::GetDefaultPrinterName()
{
    EnsureEnumerated();
    XpString name;
    if (m_provider) {
        try {
            const std::string entry = m_provider->DefaultPrinterEntry();
            // The printer name is the text before the first comma: "Office,driver,port" gives
            // "Office".
            const size_t comma = entry.find(',');
            // An entry without a comma names no printer.
            if (comma != std::string::npos)
                name = XpString::FromUtf8(std::string_view(entry).substr(0, comma));
        } catch (const std::bad_alloc&) {
            name.Empty();
        }
    }
    if (name.IsEmpty() && !m_printers.empty())
        name = m_printers.begin()->first;
    return name;
}

XpSharedPtr<XpPrinter> XpPrinterManager::FindPrinter(const XpString& name)
{
    EnsureEnumerated();
    auto it = m_printers.find(name);
    if (it == m_printers.end()) {
        // An unknown name falls back to the default printer. The comparison stops the recursion
        // when the default itself is not in the list.
        const XpString defaultName = GetDefaultPrinterName();
        if (defaultName == name)
            return XpSharedPtr<XpPrinter>();
        return FindPrinter(defaultName);
    }
    if (it->second)
        return it->second;

    try {
        XpSharedPtr<XpPrinter> printer(new XpPrinterVize(name, m_provider));
        // Tries the printer with a driver extension first, then the plain one. If both fail the
        // entry stays empty, so the next call tries again.
        if (!printer->Open()) {
            printer.reset(new XpPrinter(name, m_provider));
            if (!printer->Open())
                return XpSharedPtr<XpPrinter>();
        }
        it->second = printer;
        return printer;
    } catch (const std::bad_alloc&) {
        return XpSharedPtr<XpPrinter>();
    }
}
