#pragma once
// The engine's fixed tables, built once per process.
//
// Every table the engine reads without a lock is built on its first use
// anyway; initEngineTables builds them all at once, so that the programs
// pay for them at start-up rather than in the first render, and learn of a
// failure before any document opens: the colour conversion tables with the
// 16-bit transfer tables, the KLV code tables and the two YcComp tables.
// Safe from any thread and cheap once done. 0, or 3 when memory runs out
// (the program should then not start).

namespace vize_moriva {

int initEngineTables();

} // namespace vize_moriva
