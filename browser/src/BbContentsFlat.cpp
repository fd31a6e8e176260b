#include "browser/BbContentsFlat.h"

#include <utility>

namespace browser {

bool BbContentsFlat::add(const XpSharedPtr<BbContents>& contents, XpSharedPtr<BbContents>* existing)
{
    XpSharedPtr<BbContents> stored;
    bool added = false;
    if (contents) {
        BbContentsKey key = contents->getLocation();
        if (key.getPathCount() == 1) {
            XpSingleLock guard(&m_tableLock);
            const auto [position, inserted] = m_table.try_emplace(std::move(key), contents);
            stored = position->second;
            added = inserted;
        }
    }
    if (existing)
        *existing = stored;
    return added;
}

bool BbContentsFlat::find(const BbContentsKey& key, XpSharedPtr<BbContents>* contents) const
{
    XpSingleLock guard(&m_tableLock);
    const auto found = m_table.find(key);
    if (contents)
        *contents = found != m_table.end() ? found->second : XpSharedPtr<BbContents>();
    return found != m_table.end();
}

bool BbContentsFlat::contains(const BbContentsKey& key) const
{
    XpSingleLock guard(&m_tableLock);
    return m_table.count(key) != 0;
}

bool BbContentsFlat::remove(const BbContentsKey& key)
{
    XpSharedPtr<BbContents> removed;
    XpSingleLock guard(&m_tableLock);
    const auto found = m_table.find(key);
    if (found == m_table.end())
        return false;
    removed = found->second;
    m_table.erase(found);
    return true;
}

void BbContentsFlat::clear()
{
    Table old;
    XpSingleLock guard(&m_tableLock);
    old.swap(m_table);
}

int32_t BbContentsFlat::count() const
{
    XpSingleLock guard(&m_tableLock);
    return static_cast<int32_t>(m_table.size());
}

int32_t BbContentsFlat::allocateId()
{
    {
        XpSingleLock idGuard(&m_idLock);
        if (m_nextId >= 0)
            return m_nextId++;
    }
    // Renumbering takes the table lock before the id lock.
    XpSingleLock tableGuard(&m_tableLock);
    XpSingleLock idGuard(&m_idLock);
    if (m_nextId < 0)
        renumber();
    return m_nextId++;
}

int32_t BbContentsFlat::noteId(int32_t id)
{
    XpSingleLock guard(&m_idLock);
    if (id >= m_nextId)
        m_nextId = id + 1;
    return id;
}

void BbContentsFlat::renumber()
{
    XpSingleLock tableGuard(&m_tableLock);
    XpSingleLock idGuard(&m_idLock);
    m_nextId = 0;
    for (const auto& entry : m_table)
        entry.second->setId(m_nextId++);
}

int32_t BbContentsFlat::peekNextId() const
{
    XpSingleLock guard(&m_idLock);
    return m_nextId;
}

void BbContentsFlat::setNextId(int32_t id)
{
    XpSingleLock guard(&m_idLock);
    m_nextId = id;
}

void BbContentsFlat::lock() const
{
    m_tableLock.Lock();
}

void BbContentsFlat::unlock() const
{
    m_tableLock.Unlock();
}

XpSharedPtr<BbDatabaseViewIterator> BbContentsFlat::createIterator() const
{
    return XpSharedPtr<BbDatabaseViewIterator>(new BbContentsFlatIterator(this));
}

XpSharedPtr<BbContents> BbContentsFlatFullView::get(const BbContentsKey& key) const
{
    XpSharedPtr<BbContents> contents;
    m_database->find(key, &contents);
    return contents;
}

BbContentsFlatIterator::BbContentsFlatIterator(const BbContentsFlat* database)
    : m_database(database), m_position(database->m_table.begin())
{
}

bool BbContentsFlatIterator::hasNext() const
{
    return m_position != m_database->m_table.end();
}

XpSharedPtr<BbContents> BbContentsFlatIterator::next()
{
    if (!hasNext())
        return XpSharedPtr<BbContents>();
    m_currentKey = m_position->first;
    m_current = m_position->second;
    m_currentId = m_current ? m_current->getId() : -1;
    ++m_position;
    return m_current;
}

} // namespace browser
