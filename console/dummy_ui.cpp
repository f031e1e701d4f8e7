// keeps the ui library non-empty until the windows arrive
