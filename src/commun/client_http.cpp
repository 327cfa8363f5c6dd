/*
 * Runs each HTTP request as one blocking libcurl exchange on a fresh handle. The three public
 * functions differ only in what they pass to executer: a body to post, or a pair of callbacks for
 * streaming. While curl_easy_perform runs, recevoir gets the pieces of the body along with a
 * Transfert that lives on executer's stack, and either appends them or hands them to the reader.
 * Transfer failures are reported through reussie.
 */
#include "commun/client_http.hpp"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace dorvane {
namespace {

// curl_global_init is not thread-safe: it runs once, before the first handle.
void initialiser_curl() {
  static std::once_flag fait;
  std::call_once(fait, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct LibererCurl {
  void operator()(CURL* poignee) const { curl_easy_cleanup(poignee); }
};
struct LibererListe {
  void operator()(curl_slist* liste) const { curl_slist_free_all(liste); }
};

struct Transfert {
  const RequeteHttp* requete = nullptr;
  const std::function<void(long long)>* debut = nullptr;
  const std::function<bool(const char*, std::size_t)>* lecteur = nullptr;
  CURL* poignee = nullptr;
  std::string corps;
  std::size_t recus = 0;
  bool commence = false;
  bool trop_gros = false;
  long long annoncee = -1;
};

long long longueur_annoncee(CURL* poignee) {
  curl_off_t longueur = -1;
  if (curl_easy_getinfo(poignee, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &longueur) != CURLE_OK)
    return -1;
  return static_cast<long long>(longueur);
}

// Announces the length at the first piece, then counts each piece before keeping it. With
// taille_max 1000 and two pieces of 600 bytes, the first is accepted, the second brings recus to
// 1200 and is refused, so a reader never sees bytes past the bound.
size_t recevoir(char* donnees, size_t taille, size_t nombre, void* utilisateur) {
  auto& transfert = *static_cast<Transfert*>(utilisateur);
  const size_t octets = taille * nombre;
  if (!transfert.commence) {
    transfert.commence = true;
    transfert.annoncee = longueur_annoncee(transfert.poignee);
    if (transfert.debut && *transfert.debut) (*transfert.debut)(transfert.annoncee);
  }
  transfert.recus += octets;
  const std::size_t maximum = transfert.requete->taille_max;
  if (maximum > 0 && transfert.recus > maximum) {
    transfert.trop_gros = true;
    return 0;  // a short count makes curl stop with an error
  }
  if (transfert.lecteur) return (*transfert.lecteur)(donnees, octets) ? octets : 0;
  transfert.corps.append(donnees, octets);
  return octets;
}

ReponseHttp executer(const RequeteHttp& requete, const std::string* corps_post,
                     const std::function<void(long long)>* debut,
                     const std::function<bool(const char*, std::size_t)>* lecteur) {
  initialiser_curl();
  ReponseHttp reponse;
  std::unique_ptr<CURL, LibererCurl> poignee(curl_easy_init());
  if (!poignee) return reponse;
  CURL* c = poignee.get();
  Transfert transfert{&requete, debut, lecteur, c, {}, 0, false, false, -1};

  std::unique_ptr<curl_slist, LibererListe> entetes;
  for (const std::string& entete : requete.entetes) {
    // Append returns the list's head, or null on failure with the old list intact and still owned
    // by entetes. On success the old pointer is released first, since reset would otherwise free
    // the list that suite points to.
    curl_slist* suite = curl_slist_append(entetes.get(), entete.c_str());
    if (!suite) return reponse;
    entetes.release();
    entetes.reset(suite);
  }
  curl_easy_setopt(c, CURLOPT_URL, requete.url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, requete.protocoles.c_str());
  curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
  if (!requete.autorites_tls.empty())
    curl_easy_setopt(c, CURLOPT_CAINFO, requete.autorites_tls.c_str());
  // Signals cannot serve time-outs in a threaded program.
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(requete.delai * 1000));
  // With inactivite_max 30 and delai 3600, connecting may take 30 seconds and the whole exchange
  // an hour; with inactivite_max 0, delai bounds both.
  const double connexion = requete.inactivite_max > 0 ? requete.inactivite_max : requete.delai;
  curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(connexion * 1000));
  if (requete.inactivite_max > 0) {
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(requete.inactivite_max));
  }
  // This refuses an oversized announced length before the body is read; the count in recevoir
  // covers bodies that announce none.
  if (requete.taille_max > 0)
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(requete.taille_max));
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, entetes.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, recevoir);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfert);
  if (corps_post) {
    // curl keeps this pointer without copying, so the body must outlive the perform call; the
    // explicit size lets it contain zero bytes.
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, corps_post->data());
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(corps_post->size()));
  }

  const CURLcode resultat = curl_easy_perform(c);
  // The status is read even after a failure: a 200 cut off midway gives status 200 with reussie
  // false.
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &reponse.status);
  reponse.longueur_annoncee = transfert.commence ? transfert.annoncee : longueur_annoncee(c);
  // An empty body never reaches the write callback: its start is announced here.
  if (resultat == CURLE_OK && !transfert.commence && debut && *debut)
    (*debut)(reponse.longueur_annoncee);
  reponse.reussie =
      resultat == CURLE_OK && !transfert.trop_gros && reponse.status >= 200 && reponse.status < 300;
  reponse.corps = std::move(transfert.corps);
  return reponse;
}

}  // namespace

ReponseHttp obtenir(const RequeteHttp& requete) {
  return executer(requete, nullptr, nullptr, nullptr);
}

ReponseHttp poster(const RequeteHttp& requete, const std::string& corps) {
  return executer(requete, &corps, nullptr, nullptr);
}

ReponseHttp telecharger(const RequeteHttp& requete, const std::function<void(long long)>& debut,
                        const std::function<bool(const char*, std::size_t)>& lecteur) {
  return executer(requete, nullptr, &debut, &lecteur);
}

}  // namespace dorvane
