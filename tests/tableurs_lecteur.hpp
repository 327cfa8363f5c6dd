#pragma once
// Workbooks written by the tests are read back by an independent reader,
// openpyxl, through tests/tableurs_lecteur.py, which describes them as JSON.

#include <cstdio>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "imagerie/image.hpp"
#include "imagerie/png.hpp"

namespace dorvane::test {

inline std::string python3() {
  return std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
}

// {"sheets": [...], "active": i, "feuilles": {name: {"cells": {"A1": {"v", "t",
// "font", "fill", "numfmt", "align", "border"}}, "runs", "images", "merged",
// "heights", "widths", "print_titles", "print_area", "freeze", "gridlines",
// "validations", "page", "header", ...}}}
inline nlohmann::json decrire_classeur(const std::filesystem::path& classeur) {
  const std::string commande = python3() + " '" DORVANE_SOURCE_DIR "/tests/tableurs_lecteur.py' '" +
                               classeur.string() + "' 2>&1";
  std::unique_ptr<FILE, int (*)(FILE*)> flux(popen(commande.c_str(), "r"), pclose);
  if (!flux) throw std::runtime_error("python3 introuvable");
  std::string sortie;
  char tampon[4096];
  std::size_t lus = 0;
  while ((lus = std::fread(tampon, 1, sizeof tampon, flux.get())) > 0) sortie.append(tampon, lus);
  try {
    return nlohmann::json::parse(sortie);
  } catch (const nlohmann::json::exception&) {
    throw std::runtime_error("lecture openpyxl impossible : " + sortie);
  }
}

// "$8:$8" -> "8:8": absolute and relative references name the same rows.
inline std::string sans_dollars(const nlohmann::json& texte) {
  std::string s = texte.is_string() ? texte.get<std::string>() : texte.dump();
  std::erase(s, '$');
  return s;
}

// The delivered templates and default logo of the source tree.
inline std::filesystem::path dossier_application() {
  return std::filesystem::path(DORVANE_SOURCE_DIR) / "app";
}

// A PNG file of `largeur` x `hauteur` RGB pixels.
inline void ecrire_png_uni(const std::filesystem::path& chemin, int largeur, int hauteur) {
  Image image;
  image.largeur = largeur;
  image.hauteur = hauteur;
  image.canaux = 3;
  image.pixels.assign(static_cast<std::size_t>(largeur * hauteur * 3), 200);
  ecrire_png(image, chemin.string());
}

}  // namespace dorvane::test
