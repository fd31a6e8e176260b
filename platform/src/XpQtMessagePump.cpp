#include "platform/XpQtMessagePump.h"

#include <QCoreApplication>
#include <QEvent>
#include <QObject>

#include <limits>

namespace {

QEvent::Type wakeEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

} // namespace

// Lives in its thread and runs one of the thread's messages per wake-up event.
class XpQtMessagePump::Receiver final : public QObject {
public:
    explicit Receiver(XpQtMessagePump& pump) : m_pump(pump) {}

    bool event(QEvent* event) override
    {
        // A wake-up event is made on the posting thread and handed over by
        // Qt's event queue, whose locking the race detector does not see;
        // the poster held the receivers' lock while it made the event, so
        // taking that lock here orders the two for it.
        { std::lock_guard<std::mutex> handedOver(m_pump.m_receiversLock); }
        if (event->type() != wakeEventType())
            return QObject::event(event);
        m_pump.PumpOne(0, std::numeric_limits<uint32_t>::max());
        return true;
    }

private:
    XpQtMessagePump& m_pump;
};

XpQtMessagePump::XpQtMessagePump()
{
    AttachCurrentThread();
}

XpQtMessagePump::~XpQtMessagePump()
{
    std::map<std::thread::id, Receiver*> receivers;
    {
        std::lock_guard<std::mutex> guard(m_receiversLock);
        receivers.swap(m_receivers);
    }
    // Deleting a receiver also drops the wake-up events still posted to it.
    for (auto& [thread, receiver] : receivers)
        delete receiver;
}

void XpQtMessagePump::AttachCurrentThread()
{
    std::lock_guard<std::mutex> guard(m_receiversLock);
    Receiver*& receiver = m_receivers[std::this_thread::get_id()];
    if (!receiver)
        receiver = new Receiver(*this);
}

void XpQtMessagePump::DetachCurrentThread()
{
    Receiver* receiver = nullptr;
    {
        std::lock_guard<std::mutex> guard(m_receiversLock);
        const auto found = m_receivers.find(std::this_thread::get_id());
        if (found == m_receivers.end())
            return;
        receiver = found->second;
        m_receivers.erase(found);
    }
    delete receiver;
}

void XpQtMessagePump::OnPosted(std::thread::id target)
{
    std::lock_guard<std::mutex> guard(m_receiversLock);
    const auto found = m_receivers.find(target);
    if (found == m_receivers.end())
        return;
    // The event is copied from a prototype by Qt itself: its queue hands it
    // to the receiving thread under locking the race detector does not see,
    // and an event made by our own code here would then look, to every
    // application-wide event filter that reads it there, like memory
    // written on one thread and read on another without order.
    static const QEvent prototype(wakeEventType());
    QCoreApplication::postEvent(found->second, prototype.clone());
}
