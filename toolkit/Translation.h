#pragma once

namespace tk {

// Qt's own texts (a text box's context menu, standard buttons) in Japanese,
// from the translations installed with Qt. Returns false when they are not
// installed: those texts then stay in English and nothing else changes.
bool InstallQtTranslation();

} // namespace tk
