#pragma once
// The game scenes of game_cases.lua, more_game_cases.lua, third_game_cases.lua and
// fourth_game_cases.lua, built and stepped in plain Bullet: each figure by its row's id ("b01", "p05", ...).
#include <map>
#include <string>

using GameFigures = std::map<std::string, double>;

GameFigures RunBulletGameCases();
GameFigures RunBulletMoreGameCases();
GameFigures RunBulletThirdGameCases();
GameFigures RunBulletFourthGameCases();
