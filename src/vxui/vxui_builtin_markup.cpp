// The markup shown when no file is given: one Window with a sidebar (a header,
// the navigation buttons in two columns of seven and a status card) and a
// main area of settings cards in two rows of three, with sliders, combo
// boxes and checkboxes. It fits the default 1280x720 window in every theme:
// one column of fourteen buttons would not, nor cards with a second line
// under their titles. Panels and cards stack their children on top of each other,
// so each of them holds a single box that lines its content up. It keeps
// to the plainest markup (no colours, references, blocks, comments or
// version directive) and its size and widget count are pinned by the markup
// tests.
//
// Some themes give panels, cards and spacers margins, which a box does not
// count in its own size: across the box's direction such a child is as wide
// (or as tall) as the box and shifted by its margin, so it reaches past the
// box unless it keeps its own size and the box leaves room around it. The
// markup is shaped so that this never lands on another widget or off the
// window:
// - The sidebar and the status card hold only widgets of fixed height, so
//   they keep their measured height and are centred in the space they get;
//   the status card sits in a row of its own, whose bottom is the sidebar's
//   padding.
// - Each card row holds an empty box beside its cards: it lets the row grow
//   (the row has a flex), and the cards, of fixed height, are centred in it
//   with their margins inside the row.
// - Flexible gaps are empty boxes, which have no margin, instead of spacers.
#include "vxui_markup_load.h"

const std::string_view vxui_builtin_markup = R"vxui(widget main_window: Window {
  widget app_root: HBox {
    widget sidebar: Panel {
      widget sidebar_box: VBox {
        widget sidebar_header: HBox {
          widget app_icon_badge_button: Button {
            text: "Q"
          }
          widget sidebar_title_column: VBox {
            widget app_title: Label {
              text: "Quorin Studio"
            }
            widget app_subtitle: Label {
              text: "Widget gallery"
            }
          }
        }
        widget nav_button_columns: HBox {
          widget nav_first_column: VBox {
            widget nav_overview: Button {
              text: "Overview"
            }
            widget nav_buttons: Button {
              text: "Buttons"
            }
            widget nav_labels: Button {
              text: "Labels"
            }
            widget nav_sliders: Button {
              text: "Sliders"
            }
            widget nav_combo_boxes: Button {
              text: "Combo boxes"
            }
            widget nav_checkboxes: Button {
              text: "Checkboxes"
            }
            widget nav_cards: Button {
              text: "Cards"
            }
          }
          widget nav_second_column: VBox {
            widget nav_layout: Button {
              text: "Layout"
            }
            widget nav_themes: Button {
              text: "Themes"
            }
            widget nav_data_views: Button {
              text: "Data views"
            }
            widget nav_charts: Button {
              text: "Charts"
            }
            widget nav_settings: Button {
              text: "Settings"
            }
            widget nav_help: Button {
              text: "Help"
            }
            widget nav_about: Button {
              text: "About"
            }
          }
        }
        widget status_card_box: HBox {
          widget status_card: Card {
            widget status_rows: VBox {
              widget theme_row: HBox {
                widget theme_key: Label {
                  text: "Theme"
                }
                widget theme_value: Label {
                  text: "swiss"
                }
              }
              widget count_row: HBox {
                widget count_key: Label {
                  text: "Widgets"
                }
                widget count_value: Label {
                  text: "134"
                }
              }
              widget state_row: HBox {
                widget state_key: Label {
                  text: "Status"
                }
                widget state_value: Label {
                  text: "Ready"
                }
              }
            }
          }
        }
      }
    }
    widget main_area: VBox {
      flex: 1
      widget main_header: HBox {
        widget breadcrumb: Label {
          text: "Home / Gallery / Controls"
        }
        widget header_flexible_space: VBox {
          flex: 1
        }
        widget header_buttons: HBox {
          widget search_button: Button {
            text: "Search"
          }
          widget help_button: Button {
            text: "Help"
          }
          widget share_link_button: Button {
            text: "Share"
          }
          widget save_button: Button {
            text: "Save"
          }
        }
      }
      widget first_card_row: HBox {
        flex: 1
        widget display_card: Card {
          widget display_box: VBox {
            widget display_title: Label {
              text: "Display"
            }
            widget brightness_row: HBox {
              widget brightness_label: Label {
                text: "Brightness"
              }
              widget brightness: Slider {
                flex: 1
                value: 0.75
              }
            }
            widget contrast_row: HBox {
              widget contrast_label: Label {
                text: "Contrast"
              }
              widget contrast: Slider {
                flex: 1
                value: 0.5
              }
            }
            widget resolution_row: HBox {
              widget resolution_label: Label {
                text: "Size"
              }
              widget resolution: ComboBox {
                selected_text: "1920 x 1080"
              }
            }
            widget night_mode: Checkbox {
              text: "Night mode"
              is_checked: true
            }
          }
        }
        widget audio_card: Card {
          widget audio_box: VBox {
            widget audio_title: Label {
              text: "Audio"
            }
            widget volume_row: HBox {
              widget volume_label: Label {
                text: "Volume"
              }
              widget volume: Slider {
                flex: 1
                value: 60
              }
            }
            widget balance_row: HBox {
              widget balance_label: Label {
                text: "Balance"
              }
              widget balance: Slider {
                flex: 1
                value: 0.5
              }
            }
            widget output_row: HBox {
              widget output_label: Label {
                text: "Output"
              }
              widget output: ComboBox {
                selected_text: "Speakers"
              }
            }
            widget mute_alerts: Checkbox {
              text: "Mute alerts"
              is_checked: false
            }
          }
        }
        widget network_card: Card {
          widget network_box: VBox {
            widget network_title: Label {
              text: "Network"
            }
            widget profile_row: HBox {
              widget profile_label: Label {
                text: "Profile"
              }
              widget profile: ComboBox {
                selected_text: "Home"
              }
            }
            widget bandwidth_row: HBox {
              widget bandwidth_label: Label {
                text: "Bandwidth"
              }
              widget bandwidth: Slider {
                flex: 1
                value: 25
              }
            }
            widget auto_connect: Checkbox {
              text: "Auto-connect"
              is_checked: true
            }
            widget metered: Checkbox {
              text: "Metered"
              is_checked: false
            }
          }
        }
        widget first_card_row_filler: VBox {
        }
      }
      widget second_card_row: HBox {
        flex: 1
        widget appearance_card: Card {
          widget appearance_box: VBox {
            widget appearance_title: Label {
              text: "Appearance"
            }
            widget ui_scale_row: HBox {
              widget ui_scale_label: Label {
                text: "Scale"
              }
              widget ui_scale: Slider {
                flex: 1
                value: 1.25
              }
            }
            widget radius_row: HBox {
              widget radius_label: Label {
                text: "Corners"
              }
              widget radius: Slider {
                flex: 1
                value: 6
              }
            }
            widget accent_row: HBox {
              widget accent_label: Label {
                text: "Accent"
              }
              widget accent: ComboBox {
                selected_text: "Blue"
              }
            }
            widget animations: Checkbox {
              text: "Animations"
              is_checked: true
            }
          }
        }
        widget notifications_card: Card {
          widget notifications_box: VBox {
            widget notifications_title: Label {
              text: "Notifications"
            }
            widget toast_time_row: HBox {
              widget toast_time_label: Label {
                text: "Duration"
              }
              widget toast_time: Slider {
                flex: 1
                value: 4.5
              }
            }
            widget alert_volume_row: HBox {
              widget alert_volume_label: Label {
                text: "Volume"
              }
              widget alert_volume: Slider {
                flex: 1
                value: 0.8
              }
            }
            widget badge_style_row: HBox {
              widget badge_style_label: Label {
                text: "Badges"
              }
              widget badge_style: ComboBox {
                selected_text: "Count"
              }
            }
            widget do_not_disturb: Checkbox {
              text: "Do not disturb"
              is_checked: false
            }
          }
        }
        widget editor_card: Card {
          widget editor_box: VBox {
            widget editor_title: Label {
              text: "Editor"
            }
            widget font_size_row: HBox {
              widget font_size_label: Label {
                text: "Font size"
              }
              widget font_size: Slider {
                flex: 1
                value: 14
              }
            }
            widget tab_width_row: HBox {
              widget tab_width_label: Label {
                text: "Tab width"
              }
              widget tab_width: ComboBox {
                selected_text: "4 spaces"
              }
            }
            widget word_wrap: Checkbox {
              text: "Word wrap"
              is_checked: true
            }
            widget line_numbers: Checkbox {
              text: "Line numbers"
              is_checked: true
            }
          }
        }
        widget second_card_row_filler: VBox {
        }
      }
      widget actions_row: HBox {
        widget primary_button: Button {
          text: "Apply"
        }
        widget secondary_button: Button {
          text: "Cancel"
        }
        widget undo_last_change_button: Button {
          text: "Undo"
        }
        widget actions_flexible_gap: VBox {
          flex: 1
        }
        widget export_button: Button {
          text: "Export"
        }
        widget import_button: Button {
          text: "Import"
        }
        widget danger_button: Button {
          text: "Reset all"
        }
      }
      widget footer_note: Label {
        text: "Changes here apply to this window only, and Apply keeps them."
      }
    }
  }
}
)vxui";
