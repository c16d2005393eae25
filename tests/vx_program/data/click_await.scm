; Clicks the button, waits until the label it leads to reads "Finished",
; captures the screen as "s" and ends the program. Without the label after
; 300 frames it ends without a capture.
(define (*await-resume* id ok)
  (when (= id 1)
    (if ok
        (begin (sys-screenshot "s") (sys-schedule-callback 5 "(sys-exit)"))
        (begin (display "status never read Finished\n") (sys-exit)))))
(display (if (sys-click "go_result") "clicked\n" "click refused\n"))
(sys-await-register 1 2 "status" "Finished" 300)
