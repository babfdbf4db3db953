/*
 * DESCRIPTION: The hall's HTML page (GET /hall): the tables of all time and of
 * today's game, one per speed, every name written as text, every entry
 * linking to the game's page watching its recording. Called by the service.
 */
#pragma once

#include <string>
#include <vector>

#include "hall/store.h"

namespace hall {

/* A table of the page: its caption and its entries, best first. */
struct PageTable {
    std::string caption;
    std::vector<Game> games;
};

/* TEXT with &, <, >, " and ' written as character references. */
std::string html_text(const std::string &text);

std::string hall_page(const std::string &todayText, const std::vector<PageTable> &allTime,
                      const std::vector<PageTable> &today, bool withSite);
/* The page's style sheet (GET /hall.css), in the colours of the game's page. */
const std::string &hall_style();
/* The page's script (GET /hall-send.js): sends the recording chosen with the
   page's file picker and tells the answer. */
const std::string &hall_script();

} // namespace hall
