#include "server/pages_simultanees.hpp"

#include <algorithm>
#include <cassert>
#include <utility>

namespace dorvane::serveur {

ActionsEnOrdre::ActionsEnOrdre(int pages)
    : etats_(static_cast<size_t>(std::max(0, pages)), Etat::en_cours),
      en_attente_(static_cast<size_t>(std::max(0, pages))) {}

void ActionsEnOrdre::agir(int p, std::function<void()> action) {
  std::unique_lock verrou(verrou_);
  if (arrete_) return;
  if (p == courante_ && !vidage_) {
    // Only page p's own thread acts for it, and no other page runs actions
    // while p is current and not draining: the lock is not needed to run it.
    verrou.unlock();
    action();
    return;
  }
  en_attente_[static_cast<size_t>(p)].push_back(std::move(action));
}

void ActionsEnOrdre::finir(int p, bool echec) {
  std::unique_lock verrou(verrou_);
  etats_[static_cast<size_t>(p)] = echec ? Etat::echouee : Etat::finie;
  // A page finished ahead of its turn waits for the pages before it; one
  // finished while its held actions are being run is taken up by the drainer.
  if (p != courante_ || vidage_) return;
  avancer(verrou);
}

void ActionsEnOrdre::avancer(std::unique_lock<std::mutex>& verrou) {
  const int pages = static_cast<int>(etats_.size());
  while (courante_ < pages) {
    const auto c = static_cast<size_t>(courante_);
    if (etats_[c] == Etat::en_cours) return;
    if (etats_[c] == Etat::echouee) {
      arrete_ = true;
      for (auto& actions : en_attente_) actions.clear();
      return;
    }
    if (++courante_ == pages) return;
    const auto suivante = static_cast<size_t>(courante_);
    vidage_ = true;
    // The page may still be adding actions while its held ones run: they are
    // held too, and run in this loop, until none is left.
    while (!en_attente_[suivante].empty()) {
      std::vector<std::function<void()>> lot = std::move(en_attente_[suivante]);
      en_attente_[suivante].clear();
      verrou.unlock();
      for (const auto& action : lot) action();
      verrou.lock();
    }
    vidage_ = false;
  }
}

BudgetMemoire::BudgetMemoire(std::size_t octets) : total_(octets), libres_(octets) {}

BudgetMemoire::Part BudgetMemoire::reserver(std::size_t octets) {
  octets = std::min(octets, total_);
  std::unique_lock verrou(verrou_);
  const std::uint64_t ticket = prochain_ticket_++;
  libere_.wait(verrou, [&] { return ticket_servi_ == ticket && libres_ >= octets; });
  libres_ -= octets;
  ++ticket_servi_;
  verrou.unlock();
  // The next request may be waiting on its turn rather than on bytes.
  libere_.notify_all();
  return Part(this, octets);
}

void BudgetMemoire::rendre(std::size_t octets) {
  {
    std::lock_guard verrou(verrou_);
    libres_ += octets;
    assert(libres_ <= total_);
  }
  libere_.notify_all();
}

BudgetMemoire::Part::~Part() { rendre(); }

BudgetMemoire::Part::Part(Part&& autre) noexcept
    : budget_(std::exchange(autre.budget_, nullptr)), octets_(std::exchange(autre.octets_, 0)) {}

BudgetMemoire::Part& BudgetMemoire::Part::operator=(Part&& autre) noexcept {
  if (this != &autre) {
    rendre();
    budget_ = std::exchange(autre.budget_, nullptr);
    octets_ = std::exchange(autre.octets_, 0);
  }
  return *this;
}

void BudgetMemoire::Part::rendre() {
  if (budget_) budget_->rendre(octets_);
  budget_ = nullptr;
  octets_ = 0;
}

ReserveRasters::ReserveRasters(std::size_t plafond, std::chrono::milliseconds garde)
    : plafond_(plafond), garde_(garde), veilleur_([this](std::stop_token arret) { veiller(arret); }) {}

ReserveRasters::~ReserveRasters() = default;

std::vector<std::uint8_t> ReserveRasters::prendre(std::size_t octets) {
  std::vector<std::vector<std::uint8_t>> liberes;  // freed outside the lock
  std::lock_guard verrou(verrou_);
  auto meilleur = gardes_.end();
  for (auto g = gardes_.begin(); g != gardes_.end(); ++g) {
    const std::size_t capacite = g->capacity();
    if (capacite >= octets && capacite - octets <= capacite / 8 &&
        (meilleur == gardes_.end() || capacite < meilleur->capacity()))
      meilleur = g;
  }
  if (meilleur == gardes_.end()) {
    liberes.swap(gardes_);
    octets_gardes_ = 0;
    return {};
  }
  std::vector<std::uint8_t> memoire = std::move(*meilleur);
  gardes_.erase(meilleur);
  octets_gardes_ -= memoire.capacity();
  memoire.clear();
  return memoire;
}

void ReserveRasters::rendre(std::vector<std::uint8_t> memoire) {
  if (memoire.capacity() == 0) return;
  std::lock_guard verrou(verrou_);
  if (octets_gardes_ + memoire.capacity() > plafond_) return;  // freed on return
  octets_gardes_ += memoire.capacity();
  gardes_.push_back(std::move(memoire));
  dernier_retour_ = Horloge::now();
  retour_.notify_all();
}

std::size_t ReserveRasters::octets_gardes() const {
  std::lock_guard verrou(verrou_);
  return octets_gardes_;
}

void ReserveRasters::veiller(std::stop_token arret) {
  std::unique_lock verrou(verrou_);
  while (!arret.stop_requested()) {
    if (gardes_.empty()) {
      retour_.wait(verrou, arret, [this] { return !gardes_.empty(); });
      continue;
    }
    const Horloge::time_point echeance = dernier_retour_ + garde_;
    if (Horloge::now() < echeance) {
      retour_.wait_until(verrou, arret, echeance, [] { return false; });
      continue;
    }
    std::vector<std::vector<std::uint8_t>> liberes;
    liberes.swap(gardes_);
    octets_gardes_ = 0;
    verrou.unlock();
    liberes.clear();
    verrou.lock();
  }
}

}  // namespace dorvane::serveur
