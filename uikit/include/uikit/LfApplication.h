#pragma once
// LfApplication: the toolkit's process-wide object, made at start-up before
// any window (create) and ended at shut-down (destroy), both on the
// user-interface thread. It owns the toolkit's text manager; code that
// draws text reaches it through LfApplication::instance()->textManager().

#include <memory>

class LfTextManager;
class LfTextBackend;

class LfApplication {
public:
    // Makes the instance (with a text manager on the Qt backend, or on the
    // backend given) and answers it; null when it could not be made. An
    // instance made before is destroyed first.
    static LfApplication* create();
    static LfApplication* create(std::unique_ptr<LfTextBackend> backend);
    // Destroys the instance when there is one; always true.
    static bool destroy();
    // Null outside the lifetime.
    static LfApplication* instance();

    virtual ~LfApplication();
    LfApplication(const LfApplication&) = delete;
    LfApplication& operator=(const LfApplication&) = delete;

    LfTextManager* textManager() const { return m_textManager.get(); }

private:
    explicit LfApplication(std::unique_ptr<LfTextManager> textManager);

    std::unique_ptr<LfTextManager> m_textManager;
};
