-- Claims of docs/ that the engine does not bear out today: each row names the probe
-- area, the page and its claim (quoted as in the probe) and what the engine does. A row
-- keeps the probe passing while the page (or the engine) is being put right; once the
-- claim holds, or no probe quotes it any more, the probe fails until the row goes.

-- No claim is known wrong today: a row goes here as KnownWrong { area = ..., page = ...,
-- claim = ..., engine = ... }.
