{weatherfx
	rain
	{stage air "/texture/fx/rain_drop.tga"}
	{stage ground "/texture/fx/rain_splash.tga" {timer {duration 0.25}}}
	{stage water "/texture/fx/rain_ripple.tga" {timer {duration 0.5}}}
}
