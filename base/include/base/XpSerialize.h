#pragma once
// XpSerialize: the base of every record that stores itself in a settings
// tree (and so in a property-list file).
//
// A record saves itself by adding one dictionary under its own key to the
// dictionary a caller provides, and loads itself by finding it again. The
// static helpers put and get single typed values by key (a key path of the
// tree), so that a record's Load and Save are plain sequences of calls.
//
// A put adds a new node: it fails (false, nothing changed) when the key
// exists already, so a record is saved into a fresh dictionary. A get needs
// a node of exactly its kind (no conversions) and leaves the output alone
// otherwise; see each helper for what it stores on a partial failure.

#include <cstdint>

#include "base/XpDateTime.h"
#include "base/XpIniElement.h"
#include "base/XpResult.h"
#include "base/XpString.h"

class XpSerialize {
public:
    // A point of the point helpers: a dictionary holding the reals "X" and "Y".
    struct Point {
        double x = 0.0;
        double y = 0.0;
    };

    virtual ~XpSerialize();

    // Read the record from, or write it into, the dictionary; 0 or the
    // record's result code.
    virtual XpResult Load(XpIniDict& dict) = 0;
    virtual XpResult Save(XpIniDict& dict) = 0;

    // Adds a real, an integer (sign-extended to 64 bits), a string or a date.
    static bool PutDouble(XpIniDict& dict, const XpString& key, double value);
    static bool PutLong(XpIniDict& dict, const XpString& key, int32_t value);
    static bool PutString(XpIniDict& dict, const XpString& key, const XpString& value);
    static bool PutDate(XpIniDict& dict, const XpString& key, const XpDateTime& value);
    // Adds a dictionary with "X", then (when that worked) "Y"; true when both
    // were added. A failure after the dictionary was made leaves it there.
    static bool PutPoint(XpIniDict& dict, const XpString& key, const Point& value);

    static bool GetDouble(const XpIniDict& dict, const XpString& key, double* value);
    // The real narrowed to float; stored only on success.
    static bool GetFloat(const XpIniDict& dict, const XpString& key, float* value);
    // An integer outside the 32-bit range answers false with its low 32 bits
    // already stored.
    static bool GetLong(const XpIniDict& dict, const XpString& key, int32_t* value);
    static bool GetString(const XpIniDict& dict, const XpString& key, XpString* value);
    static bool GetDate(const XpIniDict& dict, const XpString& key, XpDateTime* value);
    // Reads "X" into x and then (when that worked) "Y" into y; a missing "Y"
    // answers false with x already changed.
    static bool GetPoint(const XpIniDict& dict, const XpString& key, Point* value);

protected:
    XpSerialize() = default;
    XpSerialize(const XpSerialize&) = default;
    XpSerialize& operator=(const XpSerialize&) = default;
};
