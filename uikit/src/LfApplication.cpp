/*
 * Keeps one application object for the whole process, together with the text manager it owns. Both
 * create forms destroy the current object first, so a pointer kept from instance() does not
 * survive a second create, and a failed allocation leaves no instance at all.
 */
#include "uikit/LfApplication.h"

#include <new>

#include "uikit/LfTextManager.h"

namespace {

LfApplication* s_instance = nullptr;

} // namespace

LfApplication::LfApplication(std::unique_ptr<LfTextManager> textManager)
    : m_textManager(std::move(textManager))
{
}

LfApplication::~LfApplication() = default;

LfApplication* LfApplication::create()
{
    destroy();
    try {
        s_instance = new LfApplication(std::make_unique<LfTextManager>());
    } catch (const std::bad_alloc&) {
        s_instance = nullptr;
    }
    return s_instance;
}

LfApplication* LfApplication::create(std::unique_ptr<LfTextBackend> backend)
{
    destroy();
    try {
        s_instance = new LfApplication(std::make_unique<LfTextManager>(std::move(backend)));
    } catch (const std::bad_alloc&) {
        s_instance = nullptr;
    }
    return s_instance;
}

bool LfApplication::destroy()
{
    LfApplication* instance = s_instance;
    // Cleared before the delete, so code that runs during destruction finds no instance instead of
    // a half-destroyed one.
    s_instance = nullptr;
    delete instance;
    return true;
}

LfApplication* LfApplication::instance()
{
    return s_instance;
}
