/*
 * DESCRIPTION: The hall's page, plain HTML: headings, one table per speed with
 * a caption and column headers, ranks as ordered numbers, links a keyboard
 * reaches in reading order; what a screen reader reads is what the page says.
 * Its one script, served beside it (never inline), sends a recording chosen
 * with the page's file picker and tells the hall's answer in a status line.
 */
#include "hall/page.h"

#include "hall/today.h"

namespace hall {

namespace {

/* The address of a recording, written into the game page's query. */
std::string replay_link(const Game &g, bool withSite)
{
    // For game 7 this gives "/api/games/7/replay", or "/?replay=/api/games/7/replay" when the site
    // is there to play it. Without a site the link leads to the recording itself, as there is no
    // game page to open.
    const std::string replay = "/api/games/" + std::to_string(g.id) + "/replay";
    return withSite ? "/?replay=" + replay : replay;
}

// Writes a score with a comma between groups of three digits.
std::string score_text(int64_t score)
{
    std::string digits = std::to_string(score), out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes before a digit when the count of characters from it to the end is a
        // multiple of three: in 1234567 that is at i = 1 (6 left) and i = 4 (3 left), giving
        // 1,234,567. The test for '-' keeps -123456 from becoming -,123,456.
        if (i > 0 && (digits.size() - i) % 3 == 0 && digits[i - 1] != '-') out += ',';
        out += digits[i];
    }
    return out;
}

// Appends one table to OUT. Ranks are counted from the order of t.games, so the caller must pass
// them sorted, best first; nothing here looks at the scores to order them.
void write_table(std::string &out, const PageTable &t, bool withSite)
{
    out += "<table>\n<caption>" + html_text(t.caption) + "</caption>\n";
    // An empty table keeps its caption and says so in a single row, without column headers that
    // would have nothing under them.
    if (t.games.empty()) {
        out += "<tbody><tr><td>No game yet.</td></tr></tbody>\n</table>\n";
        return;
    }
    out += "<thead><tr><th scope=\"col\">Rank</th><th scope=\"col\">Name</th><th scope=\"col\">Score</th>"
           "<th scope=\"col\">Level</th><th scope=\"col\">Played</th><th scope=\"col\">Replay</th></tr></thead>\n"
           "<tbody>\n";
    long rank = 0;
    for (const Game &g : t.games) {
        ++rank;
        // A missing name and an empty one look alike on the page. A player's name goes through
        // html_text, while the fallback is markup of the page's own and must not.
        const std::string name = g.name && !g.name->empty() ? html_text(*g.name) : "<i>no name</i>";
        // Every link shows the same word "Watch", so a hidden span adds the rank and the caption:
        // read out of its row, a link still tells which game it opens. The caption is escaped here
        // again, since t.caption holds plain text.
        out += "<tr><td>" + std::to_string(rank) + "</td><td class=\"name\">" + name + "</td><td class=\"score\">" +
               score_text(g.score) + "</td><td>" + std::to_string(g.level) + (g.passage ? " (cleared)" : "") +
               "</td><td>" + day_text(day_of_clock(g.clock)) + "</td><td><a href=\"" +
               html_text(replay_link(g, withSite)) + "\">Watch<span class=\"hidden\"> game " + std::to_string(rank) +
               " of " + html_text(t.caption) + "</span></a></td></tr>\n";
    }
    out += "</tbody>\n</table>\n";
}

} // namespace

// Goes through the text once, so the & of a reference just written is not escaped a second time:
// a<b becomes a&lt;b. Both quotes are replaced too, which lets the result stand inside an
// attribute. Bytes of a UTF-8 character match no case and pass through unchanged.
std::string html_text(const std::string &text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        case '\'': out += "&#39;"; break;
        default: out += c;
        }
    }
    return out;
}

// Builds the whole document as one string. The page shows today's tables before those of all time,
// the reverse of the parameters' order; both are vectors of the same type, so swapped arguments
// would compile and put the games under the wrong heading.
std::string hall_page(const std::string &todayText, const std::vector<PageTable> &allTime,
                      const std::vector<PageTable> &today, bool withSite)
{
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
                      "<title>Gemlift: the hall of fame</title>\n"
                      "<link rel=\"stylesheet\" href=\"/hall.css\">\n</head>\n<body>\n"
                      "<header><h1>The hall of fame</h1>\n";
    // Without a site the service redirects / to this very page, so a link to play would lead
    // nowhere new.
    if (withSite) out += "<nav><a href=\"/\">Play Gemlift</a></nav>\n";
    out += "</header>\n<main>\n<p>Every game here was verified by the hall: its recording, played again, "
           "earns its score. Watch any of them.</p>\n";
    // The ids recording, send-recording and sent are looked up by hall_script() and must stay the
    // same in both. The button starts disabled and the script enables it when a file is chosen, so
    // without JavaScript it stays inert and the noscript text tells another way.
    out += "<section aria-labelledby=\"send\">\n<h2 id=\"send\">Send a game</h2>\n"
           "<p>A game played with <code>gemlift --record FILE</code>: choose its recording and send it. The hall "
           "plays it again and lists it when it earns its score. One game a recording (end it by answering No to "
           "\"Play again?\"), at most 1 MiB.</p>\n"
           "<p><label for=\"recording\">Recording</label>\n"
           "<input type=\"file\" id=\"recording\" accept=\".replay,.txt,text/plain\">\n"
           "<button type=\"button\" id=\"send-recording\" disabled>Send</button></p>\n"
           "<p id=\"sent\" role=\"status\"></p>\n"
           "<noscript><p>Sending from this page needs JavaScript; without it, send the recording with "
           "<code>curl --data-binary @FILE -H 'Content-Type: text/plain' ADDRESS/api/games</code>, "
           "ADDRESS being this hall's.</p></noscript>\n"
           "</section>\n";
    out += "<section aria-labelledby=\"today\">\n<h2 id=\"today\">Today's game, " + html_text(todayText) + "</h2>\n";
    for (const PageTable &t : today) write_table(out, t, withSite);
    out += "</section>\n<section aria-labelledby=\"all-time\">\n<h2 id=\"all-time\">All time</h2>\n";
    for (const PageTable &t : allTime) write_table(out, t, withSite);
    // The script tag stands at the end of the body because the script looks up its elements as
    // soon as it runs; in the head it would find none of them.
    out += "</section>\n</main>\n<script src=\"/hall-send.js\"></script>\n</body>\n</html>\n";
    return out;
}

// Built on the first call and kept for the life of the program, so the reference returned stays
// valid. C++ makes that first construction happen once even when several threads ask together.
const std::string &hall_script()
{
    // The script maps the service's answers to words: 201 newly held, 200 already held, 422
    // refused with a line if known, 429 and 503 wait for Retry-After. A status added to post_game
    // needs a branch here, or it falls to the last one. kSpeeds must keep the order of the
    // service's list, and kLimit is the 1 MiB told on the page. File names and answers are set as
    // text, not as HTML. The text must not contain the raw string's closing sequence.
    static const std::string script = R"js(/* The hall's page: sends the recording the file picker chose to the hall
   and tells its answer in words, names as text. */
'use strict';
(function () {
  const kLimit = 1048576;
  const kSpeeds = ['Beginner', 'Intermediate', 'Expert'];
  const chooser = document.getElementById('recording');
  const button = document.getElementById('send-recording');
  const said = document.getElementById('sent');

  /* Says text, and a link when one is given ([address, words]). */
  function tell(text, link) {
    const parts = [text];
    if (link) {
      const a = document.createElement('a');
      a.href = link[0];
      a.textContent = link[1];
      parts.push(' ', a);
    }
    said.replaceChildren(...parts);
    return parts[parts.length - 1];
  }

  function waitText(answer) {
    const seconds = Number(answer.headers.get('Retry-After'));
    return Number.isInteger(seconds) && seconds > 0 ? `in ${seconds} seconds` : 'in a little while';
  }

  async function send() {
    const file = chooser.files[0];
    if (!file) return;
    if (file.size > kLimit) {
      tell(`"${file.name}" is larger than the hall takes (at most 1 MiB), so it is not sent.`);
      return;
    }
    button.disabled = true;
    tell(`Sending "${file.name}": the hall plays it again to verify it…`);
    let answer, body = null;
    try {
      answer = await fetch('/api/games', { method: 'POST', headers: { 'Content-Type': 'text/plain' },
        body: await file.arrayBuffer(), cache: 'no-store', credentials: 'same-origin' });
      body = await answer.json().catch(() => null);
    } catch (e) {
      tell('The hall cannot be reached (no network, or it is down): nothing was sent. Try again later.');
      button.disabled = false;
      return;
    }
    const why = body && typeof body.error === 'string' ? body.error : '';
    button.disabled = false;
    // The button had the focus until it was disabled for the send.
    if (document.activeElement === document.body) button.focus();
    if ((answer.status === 201 || answer.status === 200) && body && Number.isSafeInteger(body.rank)) {
      const speed = kSpeeds[body.speed] || 'its speed';
      const name = typeof body.name === 'string' && body.name !== '' ? ` as "${body.name}"` : '';
      let text = (answer.status === 201 ? 'The hall verified this game and holds it' :
        'The hall already holds this game') + `${name} (${body.score} points): rank ${body.rank} of all time at ${speed}`;
      if (Number.isSafeInteger(body.dayRank)) text += `, rank ${body.dayRank} in today's table at ${speed}`;
      tell(text + '.', ['/hall', 'See it in the tables']).focus();
    } else if (answer.status === 422) {
      tell(`The hall refused "${file.name}": ${why || 'it is not a game the hall can verify'}` +
        (Number.isSafeInteger(body && body.line) ? ` (line ${body.line})` : '') + '.');
    } else if (answer.status === 413) {
      tell(`"${file.name}" is larger than the hall takes (at most 1 MiB), so it was not sent.`);
    } else if (answer.status === 429) {
      tell(`The hall takes no more games from this address for now: try again ${waitText(answer)}.`);
    } else if (answer.status === 503) {
      tell(`The hall is busy${why ? ` (${why})` : ''}: try again ${waitText(answer)}.`);
    } else {
      tell(`The hall answered ${answer.status}${why ? `: ${why}` : ''}, so the game was not sent.`);
    }
  }

  chooser.addEventListener('change', () => {
    button.disabled = chooser.files.length === 0;
    said.textContent = '';
  });
  button.disabled = chooser.files.length === 0;
  button.addEventListener('click', send);
})();
)js";
    return script;
}

// Kept as a static string in the same way as the script.
const std::string &hall_style()
{
    // The classes name, score and hidden are those write_table puts on its cells and links. The
    // hidden class clips the text to one pixel instead of using display: none, which would take it
    // from screen readers too. pre-wrap shows the spaces of a name as they were given, and
    // min-height keeps the empty status line from shifting the page when it is filled.
    static const std::string style =
        "/* The hall's page, in the colours of the game's. */\n"
        "html, body { margin: 0; background: #000; color: #c0c0c0; font: 16px/1.5 sans-serif; }\n"
        "header, main { max-width: 48em; margin: 0 auto; padding: 0 1em; }\n"
        "h1 { color: #fff; font-size: 1.5em; } h2 { color: #fff; font-size: 1.2em; margin-top: 1.5em; }\n"
        "a { color: #9cf; } a:focus { outline: 2px solid #fff; outline-offset: 2px; }\n"
        "table { border-collapse: collapse; width: 100%; margin: 1em 0; }\n"
        "caption { text-align: left; font-weight: bold; color: #fff; padding: 0.3em 0; }\n"
        "th, td { text-align: left; padding: 0.2em 0.6em; border-bottom: 1px solid #444; }\n"
        "td.score { text-align: right; font-variant-numeric: tabular-nums; }\n"
        "td.name { overflow-wrap: anywhere; white-space: pre-wrap; }\n"
        "code { color: #fff; }\n"
        "button { font: inherit; color: #000; }\n"
        "button:focus, input:focus { outline: 2px solid #fff; outline-offset: 2px; }\n"
        "#sent { overflow-wrap: anywhere; min-height: 1.5em; }\n"
        ".hidden { position: absolute; width: 1px; height: 1px; overflow: hidden; clip: rect(0 0 0 0); }\n";
    return style;
}

} // namespace hall
