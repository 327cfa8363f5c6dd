#include "server/transport.hpp"

#include <re2/re2.h>
#include <sys/socket.h>

#include <array>
#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <list>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <thread>

#include "server/champs.hpp"
#include "server/multipart.hpp"
#include "server/reception.hpp"
#include "server/service.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace dorvane::serveur {
namespace {

// An upload carries its form's few short fields beside the file.
constexpr std::uint64_t ENVOI_MAX_OCTETS = static_cast<std::uint64_t>(MAX_OCTETS) + 1024 * 1024;
constexpr std::size_t PIECE_RESEAU = 64 * 1024;
constexpr std::size_t PIECE_LECTURE = 1024 * 1024;
// A body must come at least this fast once its head has come.
constexpr std::uint64_t DEBIT_MIN = 256 * 1024;  // bytes per second
constexpr std::chrono::seconds DELAI_ECRITURE{60};
constexpr std::chrono::seconds DELAI_VIDANGE{2};

std::string minuscules(std::string texte) {
  for (char& c : texte) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return texte;
}

int valeur_hexa(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// %XX sequences decoded; "+" becomes a space only in a query.
std::string decoder_pourcents(std::string_view texte, bool requete_texte) {
  std::string resultat;
  resultat.reserve(texte.size());
  for (std::size_t i = 0; i < texte.size(); ++i) {
    if (texte[i] == '%' && i + 2 < texte.size()) {
      const int haut = valeur_hexa(texte[i + 1]), bas = valeur_hexa(texte[i + 2]);
      if (haut >= 0 && bas >= 0) {
        resultat += static_cast<char>(haut * 16 + bas);
        i += 2;
        continue;
      }
    }
    resultat += requete_texte && texte[i] == '+' ? ' ' : texte[i];
  }
  return resultat;
}

// "a=1&b=2": the first value of each name is kept.
std::map<std::string, std::string> parametres_de_requete(std::string_view texte) {
  std::map<std::string, std::string> parametres;
  while (!texte.empty()) {
    const std::size_t fin = std::min(texte.find('&'), texte.size());
    const std::string_view paire = texte.substr(0, fin);
    const std::size_t egal = std::min(paire.find('='), paire.size());
    if (!paire.empty())
      parametres.emplace(decoder_pourcents(paire.substr(0, egal), true),
                         decoder_pourcents(paire.substr(std::min(egal + 1, paire.size())), true));
    texte.remove_prefix(std::min(fin + 1, texte.size()));
  }
  return parametres;
}

// The media type without its parameters, compared without case.
bool type_json(std::string_view type) {
  std::string essentiel = minuscules(std::string(type.substr(0, type.find(';'))));
  const std::size_t debut = essentiel.find_first_not_of(" \t");
  if (debut == std::string::npos) return false;
  essentiel = essentiel.substr(debut, essentiel.find_last_not_of(" \t") - debut + 1);
  return essentiel == "application/json";
}

Reponse refus(int status, const std::string& detail) {
  Reponse reponse = reponse_json(nlohmann::ordered_json{{"detail", detail}}, status);
  reponse.message = detail;
  return reponse;
}

std::string message_trop_gros() {
  return "Fichier trop volumineux (max " + std::to_string(MAX_MB) + " Mo).";
}

std::chrono::seconds delai_corps(std::uint64_t octets) {
  return DELAI_ENTETE + std::chrono::seconds(octets / DEBIT_MIN);
}

struct FermeFichier {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using Fichier = std::unique_ptr<std::FILE, FermeFichier>;

// A received upload, read back piece by piece by the route on its worker.
bool relire(std::FILE* fichier, const RecepteurDonnees& donnees) {
  std::rewind(fichier);
  std::vector<char> piece(PIECE_LECTURE);
  for (;;) {
    const std::size_t lus = std::fread(piece.data(), 1, piece.size(), fichier);
    if (lus == 0) return !std::ferror(fichier);
    if (!donnees(piece.data(), lus)) return false;
  }
}

struct RouteCompilee {
  Route route;
  std::unique_ptr<RE2> motif;
};

class Session;

}  // namespace

// Declaration order matters: the connections still held by pending handlers
// are destroyed with `contexte`, and they use the members declared before it.
struct ServeurHttp::Etat {
  std::vector<RouteCompilee> routes;
  SortieJournal journal;
  bool detaille = false;
  int port = 0;
  std::string hote_ip, hote_nom, origine_ip, origine_nom;
  // Connections with no request under way (waiting for one, or receiving its
  // head), the one waiting longest first; touched on the event loop only.
  std::list<std::weak_ptr<Session>> en_attente;
  std::size_t ouvertes = 0;  // event loop only
  bool arrete = false;
  asio::io_context contexte{1};
  tcp::acceptor accepteur{contexte};
  asio::thread_pool ouvriers{OUVRIERS};
  asio::thread_pool ouvriers_envois{OUVRIERS_ENVOIS};
  std::thread fil;

  void accepter();
  void noter(const Requete& requete, const Reponse& reponse) const {
    if (const auto ligne = ligne_journal(requete, reponse, std::time(nullptr), detaille))
      journal(*ligne);
  }
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(ServeurHttp::Etat& serveur, tcp::socket prise)
      : serveur_(serveur), flux_(std::move(prise)) {
    ++serveur_.ouvertes;
  }
  ~Session() {
    sortir_de_l_attente();
    if (comptee_) --serveur_.ouvertes;
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void commencer() { attendre(); }

  // Leaves the waiting line and the count at once: the object itself goes
  // with its last handler.
  void fermer() {
    sortir_de_l_attente();
    if (comptee_) --serveur_.ouvertes;
    comptee_ = false;
    beast::error_code ignore;
    flux_.socket().shutdown(tcp::socket::shutdown_both, ignore);
    flux_.socket().close(ignore);
  }

 private:
  // ---- waiting for a request: first in line to be closed ---------------------
  void attendre() {
    serveur_.en_attente.push_back(weak_from_this());
    place_ = std::prev(serveur_.en_attente.end());
    if (tampon_.size() > 0) return lire_entete();
    flux_.expires_after(DELAI_INACTIF);
    flux_.async_read_some(tampon_.prepare(PIECE_RESEAU),
                          [self = shared_from_this()](beast::error_code ec, std::size_t n) {
                            if (ec) return self->fermer();
                            self->tampon_.commit(n);
                            self->lire_entete();
                          });
  }

  void sortir_de_l_attente() {
    if (!place_) return;
    serveur_.en_attente.erase(*place_);
    place_.reset();
  }

  // ---- the head ------------------------------------------------------------------
  void lire_entete() {
    entete_.emplace();
    entete_->header_limit(ENTETE_MAX_OCTETS);
    entete_->body_limit(boost::none);
    flux_.expires_after(DELAI_ENTETE);
    http::async_read_header(
        flux_, tampon_, *entete_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->sur_entete(ec); });
  }

  void sur_entete(beast::error_code ec) {
    sortir_de_l_attente();
    requete_ = Requete{};
    route_ = nullptr;
    version_ = 11;
    if (ec == http::error::header_limit) return refuser(refus(431, MESSAGE_ENTETES_TROP_GROS));
    if (ec == http::error::end_of_stream || ec == http::error::partial_message ||
        ec == beast::error::timeout || ec == asio::error::eof ||
        ec == asio::error::operation_aborted || ec == asio::error::connection_reset ||
        ec == asio::error::bad_descriptor)
      return fermer();
    if (ec) return refuser(refus(400, MESSAGE_REQUETE_INVALIDE));

    const auto& tete = entete_->get();
    version_ = tete.version();
    garder_ouverte_ = tete.keep_alive();
    continuer_ =
        version_ >= 11 && minuscules(std::string(tete[http::field::expect])) == "100-continue";
    requete_.methode = std::string(tete.method_string());
    const std::string_view cible = tete.target();
    const std::size_t question = cible.find('?');
    requete_.chemin = decoder_pourcents(cible.substr(0, question), false);
    if (question != std::string_view::npos)
      requete_.requete_texte = parametres_de_requete(cible.substr(question + 1));

    if (!origine_admise(tete)) return refuser(refus(403, MESSAGE_ORIGINE_REFUSEE));
    route_ = trouver_route();
    if (!route_) return refuser(refus(404, "Not Found"));
    const std::string_view type = tete[http::field::content_type];
    if (route_->corps == Corps::en_json && !type_json(type))
      return refuser(refus(415, MESSAGE_TYPE_REFUSE));
    if (route_->corps == Corps::flux) return lire_envoi(limite_multipart(std::string(type)));
    lire_corps();
  }

  // Requests come from this service's own pages only: the Host must name this
  // service (a name rebound to 127.0.0.1 does not), and an Origin, when sent,
  // must be this service's own.
  bool origine_admise(const http::request_header<>& tete) const {
    const std::string hote = minuscules(std::string(tete[http::field::host]));
    if (hote != serveur_.hote_ip && hote != serveur_.hote_nom) return false;
    const auto origine = tete.find(http::field::origin);
    if (origine == tete.end()) return true;
    const std::string valeur = minuscules(std::string(origine->value()));
    return valeur == serveur_.origine_ip || valeur == serveur_.origine_nom;
  }

  const Route* trouver_route() {
    for (const RouteCompilee& candidate : serveur_.routes) {
      if (candidate.route.methode != requete_.methode) continue;
      const int n = candidate.motif->NumberOfCapturingGroups();
      std::vector<std::string> groupes(static_cast<std::size_t>(n));
      std::vector<RE2::Arg> arguments;
      arguments.reserve(groupes.size());
      for (std::string& groupe : groupes) arguments.emplace_back(&groupe);
      std::vector<const RE2::Arg*> pointeurs;
      for (const RE2::Arg& argument : arguments) pointeurs.push_back(&argument);
      if (!RE2::FullMatchN(requete_.chemin, *candidate.motif, pointeurs.data(), n)) continue;
      requete_.parametres = std::move(groupes);
      return &candidate.route;
    }
    return nullptr;
  }

  // ---- a body held in memory -------------------------------------------------------
  void lire_corps() {
    corps_.emplace(std::move(*entete_));
    entete_.reset();
    corps_->body_limit(CORPS_JSON_MAX_OCTETS);
    const auto longueur = corps_->content_length();
    if (longueur && *longueur > CORPS_JSON_MAX_OCTETS)
      return refuser(refus(413, MESSAGE_REQUETE_TROP_GROSSE));
    flux_.expires_after(delai_corps(longueur.value_or(CORPS_JSON_MAX_OCTETS)));
    continuer_puis([this] {
      http::async_read(flux_, tampon_, *corps_,
                       [self = shared_from_this()](beast::error_code ec, std::size_t) {
                         if (ec == http::error::body_limit)
                           return self->refuser(refus(413, MESSAGE_REQUETE_TROP_GROSSE));
                         if (ec == http::error::partial_message)
                           return self->refuser(refus(400, MESSAGE_ENVOI_INCOMPLET));
                         if (ec) return self->fermer();
                         self->requete_.corps = std::move(self->corps_->get().body());
                         self->corps_.reset();
                         self->executer_route();
                       });
    });
  }

  // A client that asked to be told before it sends its body (curl does past
  // 1 MiB) is told to go on once the head is accepted; otherwise it waits a
  // second first. A refusal is answered instead, and the body never comes.
  template <class Suite>
  void continuer_puis(Suite suite) {
    if (!continuer_) return suite();
    continuer_ = false;
    static constexpr std::string_view CONTINUER = "HTTP/1.1 100 Continue\r\n\r\n";
    asio::async_write(flux_, asio::buffer(CONTINUER.data(), CONTINUER.size()),
                      [self = shared_from_this(), suite](beast::error_code ec, std::size_t) {
                        if (ec) return self->fermer();
                        suite();
                      });
  }

  // ---- an upload, received here into a private temporary file ---------------------
  void lire_envoi(std::optional<std::string> limite) {
    envoi_.emplace(std::move(*entete_));
    entete_.reset();
    envoi_->body_limit(ENVOI_MAX_OCTETS);
    const auto longueur = envoi_->content_length();
    if (longueur && *longueur > ENVOI_MAX_OCTETS) return refuser(refus(413, message_trop_gros()));
    // tmpfile: created 0600 and already unlinked, so nothing is left behind.
    fichier_.reset(std::tmpfile());
    if (!fichier_) return refuser(refus(500, "Erreur interne du serveur."));
    requete_.multipart = limite.has_value();
    limite_ = std::move(limite);
    flux_.expires_after(delai_corps(longueur.value_or(ENVOI_MAX_OCTETS)));
    continuer_puis([this] { lire_piece(); });
  }

  void lire_piece() {
    auto& corps = envoi_->get().body();
    corps.data = piece_.data();
    corps.size = piece_.size();
    corps.more = true;
    http::async_read_some(
        flux_, tampon_, *envoi_,
        [self = shared_from_this()](beast::error_code ec, std::size_t) { self->sur_piece(ec); });
  }

  void sur_piece(beast::error_code ec) {
    if (ec == http::error::need_buffer) ec = {};
    if (ec == http::error::body_limit) return refuser(refus(413, message_trop_gros()));
    if (ec) {
      // Cut off: what came is not the file, and no route sees it. A connection
      // closed on its deadline can take no answer.
      if (ec == beast::error::timeout) return fermer();
      return refuser(refus(400, MESSAGE_ENVOI_INCOMPLET));
    }
    const std::size_t recus = piece_.size() - envoi_->get().body().size;
    if (recus > 0 && std::fwrite(piece_.data(), 1, recus, fichier_.get()) != recus)
      return refuser(refus(500, "Erreur interne du serveur."));
    if (!envoi_->is_done()) return lire_piece();
    envoi_.reset();
    if (std::fflush(fichier_.get()) != 0) return refuser(refus(500, "Erreur interne du serveur."));
    // The route reads the form back on its worker, in pieces; the file lives
    // until the answer is written.
    std::FILE* fichier = fichier_.get();
    const std::optional<std::string> limite = limite_;
    requete_.lire_parties = [fichier, limite](const RecepteurEntete& entete,
                                              const RecepteurDonnees& donnees) {
      if (!limite) return false;
      LecteurMultipart lecteur(*limite, entete, donnees);
      return relire(fichier,
                    [&](const char* octets, std::size_t taille) {
                      return lecteur.recevoir(octets, taille);
                    }) &&
             lecteur.complet();
    };
    requete_.lire_corps = [fichier](const RecepteurDonnees& donnees) {
      return relire(fichier, donnees);
    };
    executer_route();
  }

  // ---- the route, on a worker --------------------------------------------------------
  void executer_route() {
    flux_.expires_never();
    auto parti = std::make_shared<std::atomic<bool>>(false);
    requete_.encore_voulu = [parti] { return !parti->load(); };
    surveiller_depart(parti);
    asio::thread_pool& pool =
        route_->corps == Corps::flux ? serveur_.ouvriers_envois : serveur_.ouvriers;
    asio::post(pool, [self = shared_from_this()]() mutable {
      auto reponse =
          std::make_shared<Reponse>(servir(self->route_->gestionnaire, self->requete_,
                                           self->serveur_.journal, self->serveur_.detaille));
      // The connection goes back to the event loop with its last reference, so
      // that it is never destroyed on a worker.
      auto executeur = self->flux_.get_executor();
      asio::post(executeur, [self = std::move(self), reponse] {
        self->fichier_.reset();
        self->ecrire(*reponse);
      });
    });
  }

  // While a route runs, the end of the connection (the page closed, the client
  // gave up) is noticed, so that a long preparation may stop.
  void surveiller_depart(std::shared_ptr<std::atomic<bool>> parti) {
    flux_.socket().async_wait(
        tcp::socket::wait_read, [self = shared_from_this(), parti](beast::error_code ec) {
          if (ec) return;
          char octet = 0;
          const ssize_t n =
              ::recv(self->flux_.socket().native_handle(), &octet, 1, MSG_PEEK | MSG_DONTWAIT);
          if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) parti->store(true);
        });
  }

  // ---- the answer ------------------------------------------------------------------
  // An answer of the transport itself, logged as the routes' refusals are; the
  // connection closes after it, since what follows in it cannot be trusted.
  void refuser(const Reponse& reponse) {
    garder_ouverte_ = false;
    envoi_.reset();
    fichier_.reset();
    serveur_.noter(requete_, reponse);
    ecrire(reponse);
  }

  void ecrire(const Reponse& reponse) {
    beast::error_code ignore;
    flux_.socket().cancel(ignore);  // the departure watch
    auto message = std::make_shared<http::response<http::string_body>>();
    message->version(version_);
    message->result(static_cast<unsigned>(reponse.status));
    if (!reponse.type.empty()) message->set(http::field::content_type, reponse.type);
    bool fermer_apres = !garder_ouverte_;
    for (const auto& [nom, valeur] : reponse.entetes) {
      if (minuscules(nom) == "connection" && minuscules(valeur) == "close") fermer_apres = true;
      message->insert(nom, valeur);
    }
    message->body() = reponse.corps;
    message->keep_alive(!fermer_apres);
    message->prepare_payload();
    flux_.expires_after(DELAI_ECRITURE);
    // Head and body leave in one write (see the no-delay option at accept).
    http::async_write(
        flux_, *message,
        [self = shared_from_this(), message, fermer_apres](beast::error_code ec, std::size_t) {
          self->route_ = nullptr;
          if (ec) return self->fermer();
          if (!fermer_apres) return self->attendre();
          beast::error_code sans_suite;
          self->flux_.socket().shutdown(tcp::socket::shutdown_send, sans_suite);
          self->vider_puis_fermer();
        });
  }

  // After an answer that closes the connection, what the client still sends is
  // read and dropped for a moment, so that the answer is not lost to a reset.
  void vider_puis_fermer() {
    flux_.expires_after(DELAI_VIDANGE);
    tampon_.consume(tampon_.size());
    flux_.async_read_some(tampon_.prepare(PIECE_RESEAU),
                          [self = shared_from_this()](beast::error_code ec, std::size_t) {
                            if (ec) return self->fermer();
                            self->vider_puis_fermer();
                          });
  }

  ServeurHttp::Etat& serveur_;
  beast::tcp_stream flux_;
  beast::flat_buffer tampon_{ENTETE_MAX_OCTETS + PIECE_RESEAU};
  std::optional<std::list<std::weak_ptr<Session>>::iterator> place_;
  std::optional<http::request_parser<http::empty_body>> entete_;
  std::optional<http::request_parser<http::string_body>> corps_;
  std::optional<http::request_parser<http::buffer_body>> envoi_;
  std::optional<std::string> limite_;
  Fichier fichier_;
  std::array<char, PIECE_RESEAU> piece_{};
  Requete requete_;
  const Route* route_ = nullptr;
  unsigned version_ = 11;
  bool garder_ouverte_ = true;
  bool continuer_ = false;  // the client waits for "100 Continue" before its body
  bool comptee_ = true;     // counted among the open connections
};

}  // namespace

void ServeurHttp::Etat::accepter() {
  accepteur.async_accept([this](beast::error_code ec, tcp::socket prise) {
    if (arrete) return;
    if (!ec) {
      // Room for the newcomer: the connection waiting longest for a request goes.
      while (ouvertes >= CONNEXIONS_MAX && !en_attente.empty()) {
        const std::shared_ptr<Session> ancienne = en_attente.front().lock();
        if (!ancienne) {
          en_attente.pop_front();
          continue;
        }
        ancienne->fermer();  // leaves the line and the count
      }
      beast::error_code ignore;
      // Answers are written whole: no wait for an acknowledgement of a part.
      prise.set_option(tcp::no_delay(true), ignore);
      std::make_shared<Session>(*this, std::move(prise))->commencer();
    }
    accepter();
  });
}

ServeurHttp::ServeurHttp(std::vector<Route> routes, SortieJournal journal, bool detaille, int port)
    : etat_(std::make_unique<Etat>()) {
  for (Route& route : routes) {
    auto motif = std::make_unique<RE2>(route.motif);
    if (!motif->ok()) throw std::invalid_argument("route pattern: " + route.motif);
    etat_->routes.push_back({std::move(route), std::move(motif)});
  }
  etat_->journal = std::move(journal);
  etat_->detaille = detaille;
  beast::error_code ec;
  const tcp::endpoint point(asio::ip::make_address("127.0.0.1"),
                            static_cast<unsigned short>(std::max(port, 0)));
  etat_->accepteur.open(point.protocol(), ec);
  if (!ec) etat_->accepteur.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) etat_->accepteur.bind(point, ec);
  if (!ec) etat_->accepteur.listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    throw std::runtime_error("cannot bind 127.0.0.1:" + std::to_string(port) + ": " + ec.message());
  etat_->port = etat_->accepteur.local_endpoint().port();
  const std::string p = std::to_string(etat_->port);
  etat_->hote_ip = "127.0.0.1:" + p;
  etat_->hote_nom = "localhost:" + p;
  etat_->origine_ip = "http://" + etat_->hote_ip;
  etat_->origine_nom = "http://" + etat_->hote_nom;
}

ServeurHttp::~ServeurHttp() { arreter(); }

int ServeurHttp::port() const { return etat_->port; }

void ServeurHttp::demarrer() {
  etat_->accepter();
  etat_->fil = std::thread([this] { etat_->contexte.run(); });
}

void ServeurHttp::arreter() {
  if (!etat_->fil.joinable()) return;
  etat_->contexte.stop();
  etat_->fil.join();
  etat_->arrete = true;
  beast::error_code ignore;
  etat_->accepteur.close(ignore);
  // Routes under way finish; their answers go nowhere.
  etat_->ouvriers.join();
  etat_->ouvriers_envois.join();
}

}  // namespace dorvane::serveur
