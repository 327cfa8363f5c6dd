/*
 * Starts the installer as a process of its own, which goes on after this program exits. On Windows
 * the current environment is converted to UTF-8, filtered by environnement_installeur, then
 * converted back to UTF-16 for the new process. Other systems get a function that returns false,
 * which the caller reports as a failed start.
 */
#include "mise_a_jour/lancement.hpp"

#include <string>
#include <vector>

#include "mise_a_jour/mise_a_jour.hpp"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace dorvane::mise_a_jour {

namespace detail {

std::vector<std::string> environnement_installeur(const std::vector<std::string>& variables) {
  std::vector<std::string> environnement;
  for (const std::string& variable : variables) {
    // Windows keeps entries such as "=C:=C:\dir"; their name comes out empty here. The comparison
    // is case-sensitive.
    const std::string nom = variable.substr(0, variable.find('='));
    bool du_lanceur = nom == DRAPEAU_ENVIRONNEMENT_PROPRE;
    for (const std::string& propre : VARIABLES_DU_LANCEUR) du_lanceur = du_lanceur || nom == propre;
    if (!du_lanceur) environnement.push_back(variable);
  }
  // The flag was filtered out above, so it appears once, with the value 1, even if it was already
  // set.
  environnement.push_back(std::string(DRAPEAU_ENVIRONNEMENT_PROPRE) + "=1");
  return environnement;
}

}  // namespace detail

#if defined(_WIN32)

// Windows: CreateProcessW with DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP, no
// inherited handles, and a Unicode environment block built from the process's
// own. Not built on this system's CI; kept to the documented Win32 calls.
bool lancer_installeur_systeme(const std::filesystem::path& installateur) {
  std::vector<std::string> variables;
  if (wchar_t* bloc = GetEnvironmentStringsW()) {
    // The block is a run of null-terminated strings closed by an empty one.
    for (const wchar_t* v = bloc; *v; v += wcslen(v) + 1) {
      // With length -1 the count includes the terminator, hence n - 1 characters; the second call
      // writes that terminator onto the string's own.
      const int n = WideCharToMultiByte(CP_UTF8, 0, v, -1, nullptr, 0, nullptr, nullptr);
      std::string utf8(static_cast<size_t>(n > 0 ? n - 1 : 0), '\0');
      if (n > 1) WideCharToMultiByte(CP_UTF8, 0, v, -1, utf8.data(), n, nullptr, nullptr);
      variables.push_back(utf8);
    }
    FreeEnvironmentStringsW(bloc);
  }
  std::wstring environnement;
  for (const std::string& variable : detail::environnement_installeur(variables)) {
    const int n = MultiByteToWideChar(CP_UTF8, 0, variable.c_str(), -1, nullptr, 0);
    std::wstring large(static_cast<size_t>(n > 0 ? n - 1 : 0), L'\0');
    if (n > 1) MultiByteToWideChar(CP_UTF8, 0, variable.c_str(), -1, large.data(), n);
    environnement += large;
    environnement += L'\0';
  }
  // A second null after the last variable marks the end of the block.
  environnement += L'\0';
  // The quotes keep a path with spaces as one argument.
  std::wstring ligne = L"\"" + installateur.wstring() + L"\"";
  for (const std::string& option : OPTIONS_INSTALLEUR)
    ligne += L" " + std::wstring(option.begin(), option.end());
  STARTUPINFOW demarrage{};
  demarrage.cb = sizeof(demarrage);
  PROCESS_INFORMATION processus{};
  // CreateProcessW may write into the command line, so it gets the mutable buffer of `ligne`.
  const BOOL lance =
      CreateProcessW(installateur.wstring().c_str(), ligne.data(), nullptr, nullptr, FALSE,
                     DETACHED_PROCESS | CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                     environnement.data(), nullptr, &demarrage, &processus);
  if (!lance) return false;
  // Closing the handles does not stop the installer; keeping them would leak them.
  CloseHandle(processus.hThread);
  CloseHandle(processus.hProcess);
  return true;
}

#else

bool lancer_installeur_systeme(const std::filesystem::path&) { return false; }

#endif

}  // namespace dorvane::mise_a_jour
