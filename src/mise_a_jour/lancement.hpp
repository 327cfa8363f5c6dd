#pragma once
// The start of a downloaded installer, by system.

#include <filesystem>

namespace dorvane::mise_a_jour {

// Starts `installateur` as a detached process in a new process group,
// inheriting no handles, with OPTIONS_INSTALLEUR and the environment of
// detail::environnement_installeur. False when it cannot be started, and
// always on systems without automatic installation (only Windows has it).
bool lancer_installeur_systeme(const std::filesystem::path& installateur);

}  // namespace dorvane::mise_a_jour
