#pragma once
// Answers of the routes and the error convention.

#include <functional>
#include <string>

#include <httplib.h>
#include <nlohmann/json.hpp>

namespace dorvane::serveur {

// A JSON answer; invalid UTF-8 in texts is replaced, never a failure.
void repondre_json(httplib::Response& res, const nlohmann::ordered_json& corps, int status = 200);
void repondre_json(httplib::Response& res, const nlohmann::json& corps, int status = 200);

// Runs a route: ErreurHttp becomes its status with {"detail": ...}; any other
// failure becomes 500 with no specific message.
void executer(httplib::Response& res, const std::function<void()>& route);

// The progress key ("suivi") of a JSON body, read before validation so that a
// refused request still ends its progress; "" when there is none.
std::string suivi_du_corps(const nlohmann::json& document);

// A route parameter of the path regular expression.
std::string parametre(const httplib::Request& req, size_t index);

// An integer path parameter; 422 naming `nom` when it is not one.
long long entier_de_chemin(const httplib::Request& req, size_t index, const std::string& nom);

}  // namespace dorvane::serveur
