#pragma once
// The root of the framework objects that are shared between threads
// (notifications, commands, transaction objects, pixmaps, data objects).
// They are always held through XpSharedPtr and live as long as their last
// holder.

class BfObject {
public:
    BfObject() = default;
    BfObject(const BfObject&) = default;
    BfObject& operator=(const BfObject&) = default;
    virtual ~BfObject() = default;
};
