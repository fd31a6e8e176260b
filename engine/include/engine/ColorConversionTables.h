#pragma once
// The engine's fixed-point colour-conversion tables.
//
// Every conversion of pixels reads these tables without checking that they
// exist, so a program builds them once at start-up, before any conversion.
// Building is idempotent and safe from any thread: the first call builds,
// later calls return at once.

void initColorConversionTables();

// Whether initColorConversionTables has run in this process.
bool colorConversionTablesReady();
