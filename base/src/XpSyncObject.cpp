/*
 * Turns locking, system errors and wait outcomes into XpResult codes. XpSingleLock locks in its
 * constructor, keeps the result and unlocks in its destructor only if that result was XP_OK. Wait
 * failures go through errno, so they must be translated before another call overwrites it.
 */
#include "base/XpSyncObject.h"

#include <cerrno>

XpResult XpSyncObject::TimedLock(int32_t)
{
    return XP_E_INVALID_HANDLE;
}

XpResult XpCriticalSection::Lock()
{
    m_mutex.lock();
    return XP_OK;
}

XpResult XpCriticalSection::Unlock()
{
    m_mutex.unlock();
    return XP_OK;
}

XpResult XpCriticalSection::TryLock()
{
    return XP_E_NOT_SUPPORTED;
}

XpSingleLock::XpSingleLock(XpSyncObject* object)
    : m_object(object), m_result(object ? object->Lock() : XP_OK)
{
}

XpSingleLock::XpSingleLock(XpSyncObject* object, int32_t seconds)
    : m_object(object), m_result(object ? object->TimedLock(seconds) : XP_OK)
{
}

XpSingleLock::~XpSingleLock()
{
    // A null object also leaves XP_OK in m_result, so the pointer needs its own test; a failed or
    // timed-out lock is not released.
    if (m_object && m_result == XP_OK)
        m_object->Unlock();
}

XpResult xpSyncResultFromErrno(int error)
{
    switch (error) {
    case 0:
        return XP_OK;
    case EBADF:
    case EINVAL:
    case ESRCH:
        return XP_E_INVALID_HANDLE;
    case EPERM:
        return XP_E_NOT_OWNER;
    default:
        return XP_E_SYNC_SYSTEM;
    }
}

XpResult xpSyncResultFromLastError()
{
    return xpSyncResultFromErrno(errno);
}

XpResult xpSyncResultFromWait(XpWaitOutcome outcome)
{
    switch (outcome) {
    case XpWaitOutcome::Signalled:
        return XP_OK;
    case XpWaitOutcome::Abandoned:
        return XP_E_ABANDONED;
    case XpWaitOutcome::TimedOut:
        return XP_E_TIMEOUT;
    case XpWaitOutcome::Failed:
        break;
    }
    return xpSyncResultFromLastError();
}
