#include "framework/BfDocument.h"

BfDocument::BfDocument(int32_t kind) : m_kind(kind) {}

BfDocument::~BfDocument() = default;
