; Clicks the radio button in the first update after start-up: the click asks
; for a frame, so a short traced run draws at least two frames whatever
; window events the X server happens to send.
(sys-schedule-callback 1 "(sys-click \"choice\")")
